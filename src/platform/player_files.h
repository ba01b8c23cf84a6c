#pragma once
// The player's own files where the game has no folder the player can reach
// (a web page): a file handed to the player (a download), and one the player
// picks with the platform's own file picker. Where this service is absent
// the files are written and listed in the data folder's "exports"
// (platform/save_folder.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orb::platform {

class PlayerFiles {
 public:
  virtual ~PlayerFiles() = default;
  // Hands `bytes` to the player as the file `name` of media type `type`.
  // False, with `error`, when the platform could not.
  virtual bool Offer(const std::string& name, const std::string& type, std::string_view bytes,
                     std::string& error) = 0;
  // Opens the platform's file picker for one file of the types `accept`
  // (".json,application/json"). The choice arrives later, between frames,
  // through the front end; a file larger than `largest` bytes arrives unread.
  // False, with `error`, when no picker could be opened.
  virtual bool Pick(const std::string& accept, uint64_t largest, std::string& error) = 0;
};

// Tests: what was offered and how often a file was asked for.
class RecordingPlayerFiles : public PlayerFiles {
 public:
  struct Offered {
    std::string name, type, bytes;
  };
  bool Offer(const std::string& name, const std::string& type, std::string_view bytes, std::string& error) override {
    if (!refusal.empty()) {
      error = refusal;
      return false;
    }
    offered.push_back({name, type, std::string(bytes)});
    return true;
  }
  bool Pick(const std::string& accept, uint64_t largest, std::string& error) override {
    if (!refusal.empty()) {
      error = refusal;
      return false;
    }
    picks.push_back({accept, largest});
    return true;
  }
  std::vector<Offered> offered;
  std::vector<std::pair<std::string, uint64_t>> picks;
  std::string refusal;  // set: every call fails with it
};

}  // namespace orb::platform
