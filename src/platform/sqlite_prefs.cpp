#include "platform/sqlite_prefs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "platform/data_dir.h"
#include "platform/log.h"

namespace orb::platform {
namespace {

namespace fs = std::filesystem;

// Value column tags; they are part of the file format.
enum StoredType : int { kTypeInt = 0, kTypeFloat = 1, kTypeString = 2 };

// One failed SQLite call.
struct SqlError : std::runtime_error {
  int code;
  SqlError(int c, const std::string& what) : std::runtime_error(what), code(c) {}
};

// The open cannot go on, and setting the file aside would not help.
struct Refused {
  std::string message;
};

using Stmt = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

Stmt Prepare(sqlite3* db, const char* sql, unsigned flags = 0) {
  sqlite3_stmt* s = nullptr;
  const int rc = sqlite3_prepare_v3(db, sql, -1, flags, &s, nullptr);
  if (rc != SQLITE_OK) throw SqlError(rc, std::string(sql) + ": " + sqlite3_errmsg(db));
  return Stmt(s, sqlite3_finalize);
}

void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (rc == SQLITE_OK) return;
  std::string msg = std::string(sql) + ": " + (err ? err : sqlite3_errstr(rc));
  sqlite3_free(err);
  throw SqlError(rc, msg);
}

// Steps a statement that must give one row; returns its first column as text.
std::string StepText(sqlite3* db, sqlite3_stmt* s) {
  const int rc = sqlite3_step(s);
  if (rc != SQLITE_ROW) throw SqlError(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc, sqlite3_errmsg(db));
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(s, 0))) : std::string();
}

// Errors that come from the surroundings (locks, memory, permissions, the
// disk) rather than from the file's content. The file may well be fine, so it
// is not set aside; the player is told instead.
bool IsEnvironmentError(int code) {
  switch (code & 0xff) {
    case SQLITE_BUSY: case SQLITE_LOCKED: case SQLITE_NOMEM: case SQLITE_READONLY: case SQLITE_INTERRUPT:
    case SQLITE_IOERR: case SQLITE_FULL: case SQLITE_CANTOPEN: case SQLITE_PERM: case SQLITE_AUTH:
    case SQLITE_NOLFS:
      return true;
    default:
      return false;
  }
}

std::string ReadLockHolder(int fd) {
  char buf[32] = {};
  const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  std::string pid;
  for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) pid += buf[i];
  return pid;
}

// Two copies of the game on one folder would each hold their own picture of
// the progress and overwrite each other's flushes, so the folder is locked for
// as long as the store is open. flock() is released by the kernel when the
// process dies, so a crash never leaves a stale lock. The file is not removed
// on close: unlinking it would let a third copy lock a fresh inode while a
// second one still holds the old.
int AcquireLock(const std::string& lockPath, const std::string& dataDir) {
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw Refused{"The game cannot lock its data folder " + dataDir + ": " + std::strerror(errno) + "."};
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    const std::string holder = ReadLockHolder(fd);
    ::close(fd);
    if (err == EWOULDBLOCK) {
      throw Refused{"Orb Shrine is already running with the data folder " + dataDir +
                    (holder.empty() ? "" : " (process " + holder + ")") +
                    ". Close the other copy and start the game again."};
    }
    throw Refused{"The game cannot lock its data folder " + dataDir + ": " + std::strerror(err) + "."};
  }
  // The pid only makes the refusal message of a later copy more helpful.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) {
    const ssize_t n = ::pwrite(fd, pid.data(), pid.size(), 0);
    (void)n;
  }
  return fd;
}

// Renames the store and its -wal/-shm companions to
// "<file>.corrupt-YYYYMMDD-HHMMSS" (+ "-wal"/"-shm"), so that opening the
// aside file with any SQLite tool still sees its journal. The journal moves
// first: left behind, it would be replayed into the fresh store.
std::string MoveAside(const std::string& path, std::time_t now) {
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  const std::string stem = path + ".corrupt-" + stamp;
  std::error_code ec;
  std::string aside = stem;
  for (int n = 2; fs::exists(aside, ec) || fs::exists(aside + "-wal", ec); ++n) aside = stem + "-" + std::to_string(n);

  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string from = path + suffix;
    if (!fs::exists(from, ec)) continue;
    fs::rename(from, aside + suffix, ec);
    if (ec) throw Refused{"The saved data could not be read, and " + from + " could not be set aside: " + ec.message() + "."};
  }
  fs::rename(path, aside, ec);
  if (ec) throw Refused{"The saved data could not be read, and " + path + " could not be set aside: " + ec.message() + "."};
  return aside;
}

}  // namespace

SqlitePrefs::SqlitePrefs(Log& log, std::string path, int lockFd)
    : MemoryPrefs([&log](const std::string& msg) { log.Error(msg); }),
      log_(&log),
      path_(std::move(path)),
      lockFd_(lockFd) {}

SqlitePrefs::OpenResult SqlitePrefs::Open(const std::string& dataDir, Log& log, std::time_t now) {
  OpenResult result;
  if (const std::string err = EnsureDataDir(dataDir); !err.empty()) {
    result.refusal = "The game cannot keep its saved data: " + err + ".";
    log.Error(result.refusal);
    return result;
  }
  const fs::path dir(dataDir);
  try {
    const int lockFd = AcquireLock((dir / kLockFileName).string(), dataDir);
    std::unique_ptr<SqlitePrefs> store(new SqlitePrefs(log, (dir / kFileName).string(), lockFd));
    try {
      store->Connect();
      store->Load();
    } catch (const SqlError& e) {
      store->Close();
      if (IsEnvironmentError(e.code) || !fs::exists(store->path_)) throw;
      const std::string aside = MoveAside(store->path_, now);
      log.Warn("preference store " + store->path_ + " cannot be read (" + e.what() + "); moved aside to " +
               aside + "; starting a new game");
      store->values_.clear();
      store->setAside_ = aside;
      store->notice_ = "Your saved data could not be read. It was kept as " + fs::path(aside).filename().string() +
                       " in " + dataDir + ", and a new game has started.";
      store->Connect();
      store->Load();
    }
    // A healthy store may checkpoint its journal when it closes.
    sqlite3_db_config(store->db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    store->upsert_ = Prepare(store->db_,
                             "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                             "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                             SQLITE_PREPARE_PERSISTENT)
                         .release();
    log.Info("preference store " + store->path_ + ": " + std::to_string(store->values_.size()) + " values");
    result.store = std::move(store);
  } catch (const Refused& e) {
    result.refusal = e.message;
  } catch (const SqlError& e) {
    result.refusal = "The saved data in " + dataDir + " cannot be opened: " + e.what() + ".";
  }
  if (!result.store) log.Error(result.refusal);
  return result;
}

SqlitePrefs::~SqlitePrefs() {
  if (db_ && !dirty_.empty()) Flush();
  Close();
  if (lockFd_ >= 0) ::close(lockFd_);
}

void SqlitePrefs::Connect() {
  const int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) throw SqlError(rc, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
  // A file that fails the checks below is set aside exactly as found; closing
  // must not checkpoint its journal into it.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_busy_timeout(db_, 2000);

  const std::string integrity = StepText(db_, Prepare(db_, "PRAGMA integrity_check").get());
  if (integrity != "ok") throw SqlError(SQLITE_CORRUPT, "integrity check: " + integrity);

  // FULL rather than NORMAL: in WAL mode NORMAL already survives a process
  // kill, but a flush is the game's promise that progress is durable, and on a
  // phone a flat battery is a power cut. Flushes follow player actions, not
  // frames, so one fsync each is affordable (see bench/prefs_bench.cpp).
  const std::string mode = StepText(db_, Prepare(db_, "PRAGMA journal_mode=WAL").get());
  if (mode != "wal") log_->Warn("preference store: journal mode is " + mode + ", not wal");
  Exec(db_, "PRAGMA synchronous=FULL");

  Exec(db_, "BEGIN IMMEDIATE");
  Exec(db_, "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) "
            "WITHOUT ROWID");
  Exec(db_, "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID");
  {
    Stmt ins = Prepare(db_, "INSERT OR IGNORE INTO meta(name, value) VALUES('schema_version', ?1)");
    sqlite3_bind_int(ins.get(), 1, kSchemaVersion);
    const int step = sqlite3_step(ins.get());
    if (step != SQLITE_DONE) throw SqlError(step, sqlite3_errmsg(db_));
  }
  Exec(db_, "COMMIT");

  Stmt ver = Prepare(db_, "SELECT value FROM meta WHERE name = 'schema_version'");
  if (sqlite3_step(ver.get()) != SQLITE_ROW || sqlite3_column_type(ver.get(), 0) != SQLITE_INTEGER) {
    throw SqlError(SQLITE_CORRUPT, "schema version is missing or not a number");
  }
  const int64_t version = sqlite3_column_int64(ver.get(), 0);
  if (version > kSchemaVersion) {
    // Written by a newer game: its data is fine, this build just cannot read it.
    Close();
    throw Refused{"The saved data in " + path_ + " was written by a newer version of Orb Shrine (format " +
                  std::to_string(version) + "). Update the game to continue."};
  }
}

void SqlitePrefs::Load() {
  Stmt sel = Prepare(db_, "SELECT key, type, value FROM prefs");
  int rc;
  while ((rc = sqlite3_step(sel.get())) == SQLITE_ROW) {
    sqlite3_stmt* s = sel.get();
    const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    std::string key(k ? k : "", k ? static_cast<size_t>(sqlite3_column_bytes(s, 0)) : 0);
    const int64_t type = sqlite3_column_int64(s, 1);
    const int storage = sqlite3_column_type(s, 2);
    const int64_t i = sqlite3_column_int64(s, 2);
    if (sqlite3_column_type(s, 1) == SQLITE_INTEGER && type == kTypeInt && storage == SQLITE_INTEGER &&
        i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max()) {
      values_[key] = static_cast<int32_t>(i);
    } else if (sqlite3_column_type(s, 1) == SQLITE_INTEGER && type == kTypeFloat &&
               (storage == SQLITE_FLOAT || storage == SQLITE_INTEGER || storage == SQLITE_NULL)) {
      // SQLite stores a NaN as NULL.
      values_[key] = storage == SQLITE_NULL ? std::numeric_limits<float>::quiet_NaN()
                                            : static_cast<float>(sqlite3_column_double(s, 2));
    } else if (sqlite3_column_type(s, 1) == SQLITE_INTEGER && type == kTypeString && storage == SQLITE_TEXT) {
      const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
      values_[key] = std::string(v, static_cast<size_t>(sqlite3_column_bytes(s, 2)));
    } else {
      // Not written by this build (a newer type, a hand edit): the other
      // values are still good, so only this one is left out.
      log_->Warn("preference store: skipped \"" + key + "\": type " +
                 (sqlite3_column_type(s, 1) == SQLITE_INTEGER ? std::to_string(type) : "?") +
                 " with a value this game cannot read");
    }
  }
  if (rc != SQLITE_DONE) throw SqlError(rc, std::string("reading values: ") + sqlite3_errmsg(db_));
}

bool SqlitePrefs::Flush() {
  ++flushCount_;
  if (dirty_.empty()) return true;
  sqlite3_stmt* s = upsert_;
  try {
    Exec(db_, "BEGIN IMMEDIATE");
    for (const std::string& key : dirty_) {
      const PrefValue& v = values_.at(key);
      sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      if (const auto* iv = std::get_if<int32_t>(&v)) {
        sqlite3_bind_int(s, 2, kTypeInt);
        sqlite3_bind_int(s, 3, *iv);
      } else if (const auto* fv = std::get_if<float>(&v)) {
        sqlite3_bind_int(s, 2, kTypeFloat);
        sqlite3_bind_double(s, 3, static_cast<double>(*fv));
      } else {
        const std::string& sv = std::get<std::string>(v);
        sqlite3_bind_int(s, 2, kTypeString);
        sqlite3_bind_text(s, 3, sv.data(), static_cast<int>(sv.size()), SQLITE_STATIC);
      }
      const int rc = sqlite3_step(s);
      sqlite3_reset(s);
      if (rc != SQLITE_DONE) throw SqlError(rc, "writing \"" + key + "\": " + sqlite3_errmsg(db_));
    }
    Exec(db_, "COMMIT");
  } catch (const SqlError& e) {
    sqlite3_clear_bindings(s);
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    log_->Error("preference store: flush of " + std::to_string(dirty_.size()) + " values failed (" + e.what() +
                "); they stay in memory and the next flush tries again");
    return false;
  }
  sqlite3_clear_bindings(s);
  dirty_.clear();
  return true;
}

bool SqlitePrefs::SimulateFullDiskForTest(bool full) {
  // max_page_count cannot go below the current size, so 1 means "no growth".
  const char* sql = full ? "PRAGMA max_page_count = 1" : "PRAGMA max_page_count = 2147483646";
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void SqlitePrefs::Close() {
  if (upsert_) sqlite3_finalize(upsert_);
  upsert_ = nullptr;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

}  // namespace orb::platform
