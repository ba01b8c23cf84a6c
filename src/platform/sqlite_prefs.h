#pragma once
// The real preference store: an SQLite file "prefs.sqlite3" in the data
// folder. All values are loaded at open and reads are served from memory;
// writes are kept in memory and marked dirty until Flush(), which commits the
// dirty keys in one transaction. The file runs in WAL mode with
// synchronous=FULL, so a committed flush survives a process kill and a power
// cut, and an interrupted one leaves the previous flush intact.
//
// Open() also guards the data folder: a second copy of the game on the same
// folder is refused (advisory lock held while the store is open), and a file
// that cannot be read is moved aside under a dated name, never deleted; the
// game then starts fresh and shows startupNotice().
#include <ctime>
#include <memory>
#include <set>
#include <string>

#include "platform/prefs.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orb::platform {

class Log;

class SqlitePrefs : public MemoryPrefs {
 public:
  static constexpr int kSchemaVersion = 1;
  static constexpr const char* kFileName = "prefs.sqlite3";
  static constexpr const char* kLockFileName = "prefs.sqlite3.lock";

  struct OpenResult {
    std::unique_ptr<SqlitePrefs> store;  // null when the open was refused
    std::string refusal;                 // why, in words for the player
  };

  // Opens (or creates) the store in dataDir, creating the folder if needed.
  // `now` names a moved-aside file (local time). The log must outlive the store.
  static OpenResult Open(const std::string& dataDir, Log& log, std::time_t now = std::time(nullptr));

  // Flushes pending writes, then releases the file and the folder lock.
  ~SqlitePrefs() override;
  SqlitePrefs(const SqlitePrefs&) = delete;
  SqlitePrefs& operator=(const SqlitePrefs&) = delete;

  // Commits the keys set since the last successful flush. On failure (disk
  // full, I/O error) logs it, keeps every value and dirty mark, and returns
  // false; the next Flush retries.
  bool Flush() override;

  // Non-empty when the start needed the player's attention (a store that could
  // not be read was set aside). The game shows it once.
  const std::string& startupNotice() const { return notice_; }
  // The file the unreadable store was moved to ("" when nothing was set aside).
  const std::string& setAsideFile() const { return setAside_; }
  const std::string& path() const { return path_; }
  size_t pendingWrites() const { return dirty_.size(); }

  // Tests: makes the file unable to grow, as on a full disk.
  bool SimulateFullDiskForTest(bool full);

 protected:
  void OnSet(const std::string& key) override { dirty_.insert(key); }

 private:
  SqlitePrefs(Log& log, std::string path, int lockFd);
  void Connect();
  void Load();
  void Close();

  Log* log_;
  std::string path_;
  int lockFd_ = -1;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  std::set<std::string> dirty_;
  std::string notice_;
  std::string setAside_;
};

}  // namespace orb::platform
