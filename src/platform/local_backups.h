#pragma once
// Rotating local backups of the preference store: consistent copies made
// with SQLite's online backup API into the folder "backups" beside the
// store, the newest few kept. A copy is made under a temporary name, made
// durable and only then renamed into place (see durable_file.h), so a process
// killed during a copy leaves the earlier backups as they were and no partial
// one under a backup's name; the leftover is removed by the next copy.
//
// Names are "prefs-YYYYMMDD-HHMMSS-N.sqlite3": the local date and time the copy
// was made, and a number that grows with every copy. The number, not the
// date, decides which copies are the oldest, so a clock set back never makes
// the rotation remove the newest copy.
//
// A restore (or an import) first copies the current store as one more
// backup, then replaces every stored value in one transaction: the game it
// replaces is never lost, and a failure anywhere leaves the store as it was.
#include <cstdint>
#include <ctime>
#include <functional>
#include <utility>
#include <map>
#include <string>
#include <vector>

#include "platform/prefs.h"

namespace orb::platform {

class Log;
class SqlitePrefs;

class LocalBackups {
 public:
  static constexpr const char* kFolderName = "backups";
  static constexpr int kDefaultKeep = 5;

  // `keep` is at least 1. The store and log must outlive this object.
  LocalBackups(SqlitePrefs& store, const std::string& dataDir, int keep, const Log& log);

  struct Entry {
    std::string path;
    std::string name;
    uint64_t number = 0;  // order of making: the newest copy has the highest
    std::string stamp;    // "YYYYMMDD-HHMMSS", local time when it was made
  };
  // Every backup in the folder, newest first.
  std::vector<Entry> List() const;
  const std::string& folder() const { return folder_; }
  int keep() const { return keep_; }

  // Copies the store as it is now (pending writes flushed first) and removes
  // the oldest copies beyond `keep`. The new backup's path, or "" with `error`.
  std::string Take(std::time_t now, std::string& error);

  // What a backup file holds, read without changing it. `problem` says why
  // it cannot be used (then `values` is empty).
  struct Contents {
    std::map<std::string, PrefValue> values;
    std::string problem;
  };
  static Contents Read(const std::string& path);

  // Replaces the saved game by the backup at `path`, exactly as it was stored.
  bool Restore(const std::string& path, std::time_t now, std::string& error);
  // Replaces the saved game by `values` (an imported save).
  bool Replace(const std::map<std::string, PrefValue>& values, std::time_t now, std::string& error);
  // The backup that the last Restore or Replace made of the game it replaced.
  const std::string& lastSetAside() const { return lastSetAside_; }

  // Runs after each copy made and each rotation that removed one (the
  // browser build copies the folder to the browser's lasting storage then,
  // as it does after a commit of the store); may be empty.
  void SetAfterChange(std::function<void()> hook) { afterChange_ = std::move(hook); }

  // Tests: called after each step of `pagesPerStep` pages with "step", and
  // with "copied" once the copy is complete under its temporary name.
  std::function<void(const char* stage)> testHook;
  int pagesPerStep = 64;

 private:
  std::string Copy(std::time_t now, std::string& error);
  bool SetCurrentAside(std::time_t now, std::string& error);
  void Rotate();
  void RemoveLeftovers() const;

  SqlitePrefs& store_;
  std::string folder_;
  int keep_;
  const Log& log_;
  std::string lastSetAside_;
  std::function<void()> afterChange_;
};

}  // namespace orb::platform
