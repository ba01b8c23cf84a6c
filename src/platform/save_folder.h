#pragma once
// A folder of the player's own files on this device (the exported saved
// games, the picture a share hands on): what it holds, a file's bytes, and a
// new file written whole or not at all (durable_file.h, which also works
// where the file system has no hard links, as in a browser). A screen reaches
// the disk only through it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orb::platform {

class SaveFolder {
 public:
  explicit SaveFolder(std::string path) : path_(std::move(path)) {}
  // The folder `name` in `dataDir`, as an absolute path: the player is shown
  // where to find its files.
  static SaveFolder Within(const std::string& dataDir, const std::string& name);

  const std::string& path() const { return path_; }
  std::string PathOf(const std::string& name) const { return path_ + "/" + name; }
  // The last part of `path`, the file's own name.
  static std::string NameOf(const std::string& path);

  // The regular files with the extension `extension` (".json"), newest first
  // (by last change, then by name); the temporary files of a write that
  // stopped halfway are not listed. Empty when the folder cannot be read.
  std::vector<std::string> List(const std::string& extension) const;

  enum class ReadProblem { None, CannotOpen, TooLarge };
  struct Contents {
    ReadProblem problem = ReadProblem::None;
    std::string detail;  // why, when it was not read
    uint64_t size = 0;
    std::string bytes;
  };
  // The bytes of the file at `path` (in a save folder, or wherever the player
  // named), left unread when it is larger than `largest` bytes.
  static Contents Read(const std::string& path, uint64_t largest);

  // Writes `bytes` as a new file `stem + extension` (creating the folder),
  // or `stem-2 + extension` and so on when that name is taken: never over a
  // file. Its path, or "" with `error`.
  std::string WriteNew(const std::string& stem, const std::string& extension, std::string_view bytes,
                       std::string& error) const;

  // Removes the file `name` when it is there; false, with `error`, when it
  // is there and stays.
  bool Remove(const std::string& name, std::string& error) const;

 private:
  std::string path_;
};

}  // namespace orb::platform
