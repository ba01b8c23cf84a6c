#pragma once
// The real preference store: an SQLite file "prefs.sqlite3" in the data
// folder. All values are loaded at open and reads are served from memory;
// writes are kept in memory and marked dirty until Flush(), which commits the
// dirty keys in one transaction. The file runs in WAL mode with
// synchronous=FULL, so a committed flush survives a process kill and a power
// cut, and an interrupted one leaves the previous flush intact.
//
// Open() also guards the data folder: a second copy of the game on the same
// folder is refused (a lock on the folder itself, held while the store is
// open), and a file that cannot be read, or whose tables are not the game's,
// is moved aside under a dated name, never deleted; the game then starts
// fresh and tells the player. A journal ("-wal") that does not belong to the
// file beside it is moved aside too rather than replayed into it.
//
// Anything that copies, moves or restores the store must take its "-wal" and
// "-shm" companions along (or use SQLite's backup API): the main file alone is
// not the saved game, and a journal left behind is replayed into whatever
// file takes its place.
//
// Values the game cannot read (see prefs.h) are copied into the table
// "set_aside" (key, type, value, why, set_at) in the same transaction as the
// next flush, so the write that replaces one never commits without it.
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/prefs.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orb::platform {

class Log;

// Why the store could not be opened; the game words it for the player.
enum class OpenRefusal {
  None,
  InUse,     // another copy of the game holds the folder (detail: its pid, or "")
  NoFolder,  // no data folder could be made (detail: the reason)
  ReadOnly,  // the folder or the file cannot be written
  DiskFull,  // no space to open the store
  Newer,     // written by a newer game (detail: its format number)
  Unusable,  // anything else (detail: the reason)
};

class SqlitePrefs : public MemoryPrefs {
 public:
  // 2: the set-aside table.
  static constexpr int kSchemaVersion = 2;
  static constexpr const char* kFileName = "prefs.sqlite3";
  static constexpr const char* kLockFileName = "prefs.sqlite3.lock";

  struct OpenResult {
    std::unique_ptr<SqlitePrefs> store;  // null when the open was refused
    std::string refusal;                 // why, in English words for the log and stderr
    OpenRefusal kind = OpenRefusal::None;
    std::string folder;
    std::string detail;
  };

  // Opens (or creates) the store in dataDir, creating the folder if needed.
  // `now` names a moved-aside file (local time). The log must outlive the store.
  static OpenResult Open(const std::string& dataDir, Log& log, std::time_t now = std::time(nullptr));

  // The player's language setting ("lang") read from the store in dataDir
  // without opening it for writing, for words about a refused start. "" when
  // it cannot be read.
  static std::string PeekLanguageSetting(const std::string& dataDir);

  // Flushes pending writes, then releases the file and the folder lock.
  ~SqlitePrefs() override;
  SqlitePrefs(const SqlitePrefs&) = delete;
  SqlitePrefs& operator=(const SqlitePrefs&) = delete;

  // The clock that stamps a value set aside (seconds since 1970 UTC): the
  // device's (the front end sets it), else the system's.
  void SetClock(std::function<std::time_t()> clock) { clock_ = std::move(clock); }

  // Runs after every commit that wrote values. The browser build copies
  // the file to the browser's lasting storage there.
  void SetAfterCommit(std::function<void()> hook) { afterCommit_ = std::move(hook); }
  // The browser build: committed values that did not reach the browser's
  // lasting storage. Reported like a failed flush (a failed flush first)
  // until a later copy lands and this is set back to None.
  void SetLastingCopyProblem(SaveProblem problem) { copyProblem_ = problem; }
  SaveProblem saveProblem() const override {
    return saveProblem_ != SaveProblem::None ? saveProblem_ : copyProblem_;
  }

  // Non-empty when the start needed the player's attention (a store that could
  // not be read was set aside). The game shows it once.
  const std::string& startupNotice() const { return notice_; }
  // The file the unreadable store was moved to ("" when nothing was set aside).
  const std::string& setAsideFile() const { return setAside_; }
  // The journal moved aside because it did not belong to the store ("" when none).
  const std::string& setAsideJournal() const { return setAsideJournal_; }
  const std::string& path() const { return path_; }
  size_t pendingWrites() const { return dirty_.size(); }

  // Tests: makes the file unable to grow, as on a full disk.
  bool SimulateFullDiskForTest(bool full);

  // A consistent copy of the whole store, made with SQLite's online backup
  // API into `dest` (a file that must not exist yet), after flushing what is
  // pending. The copy is one self-contained file (no journal beside it).
  // `afterStep` runs after each step of `pagesPerStep` pages. On failure the
  // partial file is removed and `error` says why. Making the copy durable
  // and giving it its final name is the caller's business.
  bool CopyTo(const std::string& dest, std::string& error, const std::function<void()>& afterStep = {},
              int pagesPerStep = 64);

  // Every stored value replaced by the values of the store file `source`
  // (its "prefs" table as it stands, stored types and all), in one
  // transaction, and read into memory again. Pending writes must have been
  // flushed; on any failure nothing changes and `error` says why. The
  // set-aside record stays as it is: what was kept there is never dropped.
  bool ReplaceAllFrom(const std::string& source, std::string& error);
  // The same with the values given.
  bool ReplaceAll(const std::map<std::string, PrefValue>& values, std::string& error);

 protected:
  void OnSet(const std::string& key) override { dirty_.insert(key); }
  // Commits the keys set since the last successful commit, with the values
  // set aside since then, in one transaction. On failure (disk full, I/O
  // error) logs it, keeps every value and dirty mark, records saveProblem(),
  // and returns false; the next commit retries.
  bool Commit() override;
  bool OnSetAside(const SetAsideValue& v) const override;

 private:
  struct PendingAside;

  SqlitePrefs(Log& log, std::string path, int dirFd, int lockFd);
  void Connect(std::time_t now);
  void CheckTables();
  void Load();
  void PrepareStatements();
  void Close();
  // Runs `fill` inside one transaction after emptying the prefs table, then
  // reloads every value from the file.
  bool ReplaceRows(const std::function<void()>& fill, std::string& error);

  Log* log_;
  std::string path_;
  int dirFd_ = -1;
  int lockFd_ = -1;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  std::string tokenSql_;
  std::set<std::string> dirty_;
  mutable std::vector<PendingAside> pendingAside_;
  std::string notice_;
  std::string setAside_;
  std::string setAsideJournal_;
  std::function<void()> afterCommit_;
  std::function<std::time_t()> clock_;
  SaveProblem copyProblem_ = SaveProblem::None;
};

}  // namespace orb::platform
