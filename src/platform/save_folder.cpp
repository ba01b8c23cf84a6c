/*
 * Lists, reads, creates and removes plain files in one folder. The object holds only the folder's
 * path, so List looks at the disk afresh and shows what other programs changed meanwhile. List
 * gives full paths that Read takes as they are, while Remove wants the bare name, which NameOf
 * cuts from such a path.
 */
#include "platform/save_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/data_dir.h"
#include "platform/durable_file.h"

namespace orb::platform {

namespace fs = std::filesystem;

SaveFolder SaveFolder::Within(const std::string& dataDir, const std::string& name) {
  return SaveFolder((fs::path(AbsolutePath(dataDir.empty() ? std::string(".") : dataDir)) / name).string());
}

std::string SaveFolder::NameOf(const std::string& path) { return fs::path(path).filename().string(); }

std::vector<std::string> SaveFolder::List(const std::string& extension) const {
  std::vector<std::pair<fs::file_time_type, std::string>> files;
  std::error_code ec;
  // A failing increment sets ec and ends the walk without throwing; files found before it are
  // still returned.
  for (fs::directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kTempPrefix, 0) == 0 || it->path().extension() != extension) continue;
    std::error_code fe;
    if (!it->is_regular_file(fe)) continue;
    // If the time cannot be read, last_write_time returns the earliest time there is, so the file
    // sorts last.
    files.emplace_back(it->last_write_time(fe), it->path().string());
  }
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second > b.second; });
  std::vector<std::string> out;
  out.reserve(files.size());
  for (auto& f : files) out.push_back(std::move(f.second));
  return out;
}

SaveFolder::Contents SaveFolder::Read(const std::string& path, uint64_t largest) {
  Contents c;
  std::error_code ec;
  const bool file = fs::is_regular_file(path, ec);
  c.size = file ? fs::file_size(path, ec) : 0;
  std::ifstream in;
  if (file && !ec && c.size <= largest) in.open(path, std::ios::binary);
  // ec is tested before the size: a failed file_size returns the largest possible number, which
  // would otherwise pass for TooLarge.
  if (!file || ec || (c.size <= largest && !in)) {
    c.problem = ReadProblem::CannotOpen;
    c.detail = ec ? ec.message() : file ? "cannot be read" : "not a file";
  } else if (c.size > largest) {
    // Not read at all: it could be any size.
    c.problem = ReadProblem::TooLarge;
    c.detail = std::to_string(c.size) + " bytes";
  } else {
    std::ostringstream text;
    // An empty file only sets the fail state of text, which is not consulted, so it gives empty
    // bytes and no problem.
    text << in.rdbuf();
    c.bytes = text.str();
  }
  return c;
}

std::string SaveFolder::WriteNew(const std::string& stem, const std::string& extension, std::string_view bytes,
                                 std::string& error) const {
  error = EnsureDataDir(path_);
  if (!error.empty()) return "";
  std::string path = PathOf(stem + extension);
  std::error_code ec;
  // With "a.json" and "a-2.json" present, n reaches 3 and the path ends in "a-3.json".
  for (int n = 2; fs::exists(path, ec); ++n) path = PathOf(stem + "-" + std::to_string(n) + extension);
  // The name is checked again as the file takes it: nothing is replaced.
  return WriteFileDurably(path, bytes, error) ? path : "";
}

bool SaveFolder::Remove(const std::string& name, std::string& error) const {
  std::error_code ec;
  // Removing a missing file leaves ec clear, so that counts as success.
  fs::remove(PathOf(name), ec);
  if (ec) error = ec.message();
  return !ec;
}

}  // namespace orb::platform
