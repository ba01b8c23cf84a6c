#include "platform/sqlite_prefs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <stdexcept>
#include <system_error>

#include "platform/data_dir.h"
#include "platform/log.h"

namespace orb::platform {

namespace {

namespace fs = std::filesystem;

// One stored SQLite value, whatever its storage class, kept exactly.
struct StoredCell {
  int storage = SQLITE_NULL;
  int64_t i = 0;
  double d = 0;
  std::string bytes;  // TEXT and BLOB
};

// Value column tags; they are part of the file format.
enum StoredType : int { kTypeInt = 0, kTypeFloat = 1, kTypeString = 2 };

// One failed SQLite call, with the system's error number at the time.
struct SqlError : std::runtime_error {
  int code;
  int sysErrno;
  SqlError(int c, const std::string& what, int err = 0) : std::runtime_error(what), code(c), sysErrno(err) {}
};

// The open cannot go on, and setting the file aside would not help.
struct Refused {
  OpenRefusal kind;
  std::string message;
  std::string detail;
};

[[noreturn]] void Fail(sqlite3* db, int rc, const std::string& what) {
  throw SqlError(rc, what, db ? sqlite3_system_errno(db) : 0);
}

using Stmt = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

Stmt Prepare(sqlite3* db, const char* sql, unsigned flags = 0) {
  sqlite3_stmt* s = nullptr;
  const int rc = sqlite3_prepare_v3(db, sql, -1, flags, &s, nullptr);
  if (rc != SQLITE_OK) Fail(db, rc, std::string(sql) + ": " + sqlite3_errmsg(db));
  return Stmt(s, sqlite3_finalize);
}

void Exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  if (rc == SQLITE_OK) return;
  const int sysErr = sqlite3_system_errno(db);
  std::string msg = sql + ": " + (err ? err : sqlite3_errstr(rc));
  sqlite3_free(err);
  throw SqlError(rc, msg, sysErr);
}

void StepDone(sqlite3* db, sqlite3_stmt* s, const std::string& what) {
  const int rc = sqlite3_step(s);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) Fail(db, rc, what + ": " + sqlite3_errmsg(db));
}

// Steps a statement that must give one row; returns its first column as text.
std::string StepText(sqlite3* db, sqlite3_stmt* s) {
  const int rc = sqlite3_step(s);
  if (rc != SQLITE_ROW) Fail(db, rc == SQLITE_DONE ? SQLITE_CORRUPT : rc, sqlite3_errmsg(db));
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(s, 0))) : std::string();
}

bool IsDiskFull(int code, int sysErrno) {
  return (code & 0xff) == SQLITE_FULL || sysErrno == ENOSPC || sysErrno == EDQUOT;
}

bool IsNoWriteAccess(int sysErrno) { return sysErrno == EACCES || sysErrno == EPERM || sysErrno == EROFS; }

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

std::string Stamp(std::time_t now) {
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  return stamp;
}

std::string UtcText(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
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
// as long as the store is open. The lock is a flock() on the folder itself,
// which a player cannot delete while it holds the saved game, on a descriptor
// kept open for the whole run (not an fcntl() lock on the store file: closing
// any other descriptor of that file would drop it, and it would share its
// ranges with SQLite's own locks). The kernel releases it when the process
// dies, so a crash never leaves a stale lock. The lock file beside the store
// only tells a later copy which process holds the folder; copies of older
// builds lock that file, so it is locked too.
struct FolderLock {
  int dirFd = -1;
  int fileFd = -1;
};

FolderLock AcquireLock(const std::string& dataDir, const std::string& lockPath) {
  FolderLock lock;
  auto release = [&] {
    if (lock.dirFd >= 0) ::close(lock.dirFd);
    if (lock.fileFd >= 0) ::close(lock.fileFd);
  };
  auto inUse = [&](const std::string& holder) {
    release();
    return Refused{OpenRefusal::InUse,
                   "Orb Shrine is already running with the data folder " + dataDir +
                       (holder.empty() ? "" : " (process " + holder + ")") +
                       ". Close the other copy and start the game again.",
                   holder};
  };
  lock.dirFd = ::open(dataDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock.dirFd < 0) {
    const int err = errno;
    throw Refused{IsNoWriteAccess(err) ? OpenRefusal::ReadOnly : OpenRefusal::Unusable,
                  "The game cannot lock its data folder " + dataDir + ": " + std::strerror(err) + ".",
                  std::strerror(err)};
  }
  const int lockRc = ::flock(lock.dirFd, LOCK_EX | LOCK_NB);
  const int lockErr = errno;
  lock.fileFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  const int fileErr = errno;
  if (lockRc != 0) {
    if (lockErr == EWOULDBLOCK) throw inUse(lock.fileFd >= 0 ? ReadLockHolder(lock.fileFd) : "");
    release();
    throw Refused{OpenRefusal::Unusable,
                  "The game cannot lock its data folder " + dataDir + ": " + std::strerror(lockErr) + ".",
                  std::strerror(lockErr)};
  }
  if (lock.fileFd < 0) {
    release();
    if (IsNoWriteAccess(fileErr))
      throw Refused{OpenRefusal::ReadOnly,
                    "The data folder " + dataDir + " cannot be written: " + std::strerror(fileErr) + ".",
                    std::strerror(fileErr)};
    if (fileErr == ENOSPC || fileErr == EDQUOT)
      throw Refused{OpenRefusal::DiskFull, "The disk that holds " + dataDir + " is full.", std::strerror(fileErr)};
    throw Refused{OpenRefusal::Unusable,
                  "The game cannot lock its data folder " + dataDir + ": " + std::strerror(fileErr) + ".",
                  std::strerror(fileErr)};
  }
  if (::flock(lock.fileFd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) throw inUse(ReadLockHolder(lock.fileFd));
  }
  // The pid only makes the refusal message of a later copy more helpful.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(lock.fileFd, 0) == 0) {
    const ssize_t n = ::pwrite(lock.fileFd, pid.data(), pid.size(), 0);
    (void)n;
  }
  return lock;
}

// A free name "<stem>", "<stem>-2", ... for which neither the name nor its
// "-wal" companion exists.
std::string FreeName(const std::string& stem) {
  std::string name = stem;
  for (int n = 2; Exists(name) || Exists(name + "-wal") || Exists(name + "-shm"); ++n)
    name = stem + "-" + std::to_string(n);
  return name;
}

// Renames the store and its -wal/-shm companions to
// "<file>.corrupt-YYYYMMDD-HHMMSS" (+ "-wal"/"-shm"), so that opening the
// aside file with any SQLite tool still sees its journal. The journal moves
// first: left behind, it would be replayed into the fresh store.
std::string MoveAside(const std::string& path, std::time_t now) {
  const std::string aside = FreeName(path + ".corrupt-" + Stamp(now));
  std::error_code ec;
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string from = path + suffix;
    if (!Exists(from)) continue;
    fs::rename(from, aside + suffix, ec);
    if (ec)
      throw Refused{OpenRefusal::Unusable,
                    "The saved data could not be read, and " + from + " could not be set aside: " + ec.message() + ".",
                    ec.message()};
  }
  fs::rename(path, aside, ec);
  if (ec)
    throw Refused{OpenRefusal::Unusable,
                  "The saved data could not be read, and " + path + " could not be set aside: " + ec.message() + ".",
                  ec.message()};
  return aside;
}

// A journal that does not belong to the file beside it holds another store's
// changes (or those of a file that was deleted or replaced): kept, under
// "<file>.stray-YYYYMMDD-HHMMSS-wal" (and "-shm"), never replayed.
std::string MoveJournalAside(const std::string& path, std::time_t now) {
  const std::string aside = FreeName(path + ".stray-" + Stamp(now));
  std::error_code ec;
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string from = path + suffix;
    if (!Exists(from)) continue;
    fs::rename(from, aside + suffix, ec);
    if (ec)
      throw Refused{OpenRefusal::Unusable,
                    "A journal that does not belong to the saved data, " + from + ", could not be set aside: " +
                        ec.message() + ".",
                    ec.message()};
  }
  return aside + "-wal";
}

// The store's token as the main file holds it (its header's user_version),
// read without SQLite so that no journal is consulted: 0 when the file is too
// short or not a database, or has no token yet.
int32_t TokenInMainFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char header[100] = {};
  if (!in.read(header, sizeof header)) return 0;
  if (std::memcmp(header, "SQLite format 3", 16) != 0) return 0;
  uint32_t v = 0;
  for (int i = 60; i < 64; ++i) v = v << 8 | static_cast<unsigned char>(header[i]);
  return static_cast<int32_t>(v);
}

int32_t NewToken() {
  std::random_device rd;
  std::uniform_int_distribution<int32_t> d(1, std::numeric_limits<int32_t>::max());
  return d(rd);
}

int32_t TokenOf(sqlite3* db) {
  const std::string text = StepText(db, Prepare(db, "PRAGMA user_version").get());
  return static_cast<int32_t>(PlainInteger(text).value_or(0));
}

StoredCell CellOf(sqlite3_stmt* s, int col) {
  StoredCell c;
  c.storage = sqlite3_column_type(s, col);
  switch (c.storage) {
    case SQLITE_INTEGER: c.i = sqlite3_column_int64(s, col); break;
    case SQLITE_FLOAT: c.d = sqlite3_column_double(s, col); break;
    case SQLITE_TEXT: {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
      c.bytes.assign(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(s, col)));
      break;
    }
    case SQLITE_BLOB: {
      const auto* b = static_cast<const char*>(sqlite3_column_blob(s, col));
      c.bytes.assign(b ? b : "", static_cast<size_t>(sqlite3_column_bytes(s, col)));
      break;
    }
    default: break;
  }
  return c;
}

void Bind(sqlite3_stmt* s, int idx, const StoredCell& c) {
  switch (c.storage) {
    case SQLITE_INTEGER: sqlite3_bind_int64(s, idx, c.i); break;
    case SQLITE_FLOAT: sqlite3_bind_double(s, idx, c.d); break;
    case SQLITE_TEXT: sqlite3_bind_text(s, idx, c.bytes.data(), static_cast<int>(c.bytes.size()), SQLITE_STATIC); break;
    case SQLITE_BLOB: sqlite3_bind_blob(s, idx, c.bytes.data(), static_cast<int>(c.bytes.size()), SQLITE_STATIC); break;
    default: sqlite3_bind_null(s, idx); break;
  }
}

// Writes one value with the store's upsert statement.
void Upsert(sqlite3* db, sqlite3_stmt* s, const std::string& key, const PrefValue& v) {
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
  if (rc != SQLITE_DONE) Fail(db, rc, "writing \"" + key + "\": " + sqlite3_errmsg(db));
}

}  // namespace

// A value on its way to the set-aside table.
struct SqlitePrefs::PendingAside {
  std::string key;
  StoredCell type, value;
  std::string why;
  std::string setAt;
};

SqlitePrefs::SqlitePrefs(Log& log, std::string path, int dirFd, int lockFd)
    : MemoryPrefs([&log](const std::string& msg) { log.Warn(msg); }),
      log_(&log),
      path_(std::move(path)),
      dirFd_(dirFd),
      lockFd_(lockFd) {}

SqlitePrefs::OpenResult SqlitePrefs::Open(const std::string& dataDir, Log& log, std::time_t now) {
  OpenResult result;
  result.folder = dataDir;
  auto refuse = [&](OpenRefusal kind, std::string message, std::string detail) {
    result.kind = kind;
    result.refusal = std::move(message);
    result.detail = std::move(detail);
  };
  std::error_code dirError;
  if (const std::string err = EnsureDataDir(dataDir, &dirError); !err.empty()) {
    const int e = dirError.value();
    refuse(e == ENOSPC || e == EDQUOT ? OpenRefusal::DiskFull
           : IsNoWriteAccess(e)       ? OpenRefusal::ReadOnly
                                      : OpenRefusal::NoFolder,
           "The game cannot keep its saved data: " + err + ".", err);
    return result;
  }
  const fs::path dir(dataDir);
  try {
    const FolderLock lock = AcquireLock(dataDir, (dir / kLockFileName).string());
    std::unique_ptr<SqlitePrefs> store(new SqlitePrefs(log, (dir / kFileName).string(), lock.dirFd, lock.fileFd));
    // A journal without its file: SQLite would delete it when it makes a new
    // file, and it may be the only copy of someone's progress.
    if (!Exists(store->path_) && (Exists(store->path_ + "-wal") || Exists(store->path_ + "-shm"))) {
      store->setAsideJournal_ = MoveJournalAside(store->path_, now);
      log.Warn("preference store: a journal without its file was moved aside to " + store->setAsideJournal_);
    }
    try {
      store->Connect(now);
      store->Load();
      store->PrepareStatements();
    } catch (const SqlError& e) {
      store->Close();
      if (IsEnvironmentError(e.code) || !Exists(store->path_)) throw;
      const std::string aside = MoveAside(store->path_, now);
      log.Warn("preference store " + store->path_ + " cannot be read (" + e.what() + "); moved aside to " +
               aside + "; starting a new game");
      store->values_.clear();
      store->unreadable_.clear();
      store->setAside_ = aside;
      store->notice_ = "Your saved data could not be read. It was kept as " + fs::path(aside).filename().string() +
                       " in " + dataDir + ", and a new game has started.";
      store->Connect(now);
      store->Load();
      store->PrepareStatements();
    }
    // A healthy store may checkpoint its journal when it closes.
    sqlite3_db_config(store->db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    log.Info("preference store " + store->path_ + ": " + std::to_string(store->values_.size()) + " values");
    result.store = std::move(store);
  } catch (const Refused& e) {
    refuse(e.kind, e.message, e.detail);
  } catch (const SqlError& e) {
    if (IsDiskFull(e.code, e.sysErrno))
      refuse(OpenRefusal::DiskFull, "The disk that holds " + dataDir + " is full, so the saved data cannot be opened.",
             e.what());
    else if (IsNoWriteAccess(e.sysErrno) || (e.code & 0xff) == SQLITE_READONLY)
      refuse(OpenRefusal::ReadOnly, "The saved data in " + dataDir + " cannot be written: " + e.what() + ".",
             e.what());
    else
      refuse(OpenRefusal::Unusable, "The saved data in " + dataDir + " cannot be opened: " + e.what() + ".",
             e.what());
  }
  return result;
}

std::string SqlitePrefs::PeekLanguageSetting(const std::string& dataDir) {
  const std::string path = (fs::path(dataDir) / kFileName).string();
  if (!Exists(path)) return "";
  sqlite3* db = nullptr;
  std::string lang;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = 'lang'", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW && sqlite3_column_type(s, 0) == SQLITE_TEXT) {
      lang = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
  }
  sqlite3_close_v2(db);
  return lang;
}

SqlitePrefs::~SqlitePrefs() {
  if (db_ && (!dirty_.empty() || !pendingAside_.empty())) Commit();
  Close();
  if (lockFd_ >= 0) ::close(lockFd_);
  if (dirFd_ >= 0) ::close(dirFd_);
}

void SqlitePrefs::Connect(std::time_t now) {
  const int32_t mainToken = TokenInMainFile(path_);
  auto open = [&] {
    const int rc = sqlite3_open_v2(path_.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) Fail(db_, rc, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    // A file that fails the checks below is set aside exactly as found;
    // closing must not checkpoint its journal into it.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db_, 2000);
  };
  open();

  // Every commit rewrites the store's token into the file's first page, so a
  // journal written for this file carries the token the file has. A journal
  // that brings another one was written for another file (a store copied in
  // while its old journal stayed behind): replaying it would mix two games.
  // A file whose token is still 0 has never been checkpointed since it got
  // one, and accepts its journal.
  if (mainToken != 0 && Exists(path_ + "-wal")) {
    const int32_t seen = TokenOf(db_);
    if (seen != mainToken) {
      Close();
      setAsideJournal_ = MoveJournalAside(path_, now);
      log_->Warn("preference store: the journal beside " + path_ + " belongs to another file (token " +
                 std::to_string(seen) + ", the file has " + std::to_string(mainToken) + "); moved aside to " +
                 setAsideJournal_);
      open();
    }
  }

  const std::string integrity = StepText(db_, Prepare(db_, "PRAGMA integrity_check").get());
  if (integrity != "ok") Fail(db_, SQLITE_CORRUPT, "integrity check: " + integrity);
  CheckTables();

  // FULL rather than NORMAL: in WAL mode NORMAL already survives a process
  // kill, but a flush is the game's promise that progress is durable, and on a
  // phone a flat battery is a power cut. The front end groups a frame's
  // flushes into one commit, so this costs at most one sync a frame
  // (bench/prefs_bench.cpp, bench/save_frame_bench.cpp).
#ifdef __EMSCRIPTEN__
  // In the browser the file lives in memory and reaches lasting storage
  // whole at each sync; a write-ahead log beside it would only be copied too.
  const std::string wanted = "delete";
#else
  const std::string wanted = "wal";
#endif
  const std::string mode = StepText(db_, Prepare(db_, ("PRAGMA journal_mode=" + wanted).c_str()).get());
  if (mode != wanted) log_->Warn("preference store: journal mode is " + mode + ", not " + wanted);
  Exec(db_, "PRAGMA synchronous=FULL");

  // The format version decides before anything is written: a newer game's
  // file is left exactly as it is.
  int64_t version = 0;
  {
    Stmt hasMeta = Prepare(db_, "SELECT count(*) FROM sqlite_master WHERE name = 'meta'");
    if (sqlite3_step(hasMeta.get()) == SQLITE_ROW && sqlite3_column_int(hasMeta.get(), 0) > 0) {
      Stmt ver = Prepare(db_, "SELECT value FROM meta WHERE name = 'schema_version'");
      const int rc = sqlite3_step(ver.get());
      if (rc == SQLITE_ROW) {
        if (sqlite3_column_type(ver.get(), 0) != SQLITE_INTEGER)
          Fail(db_, SQLITE_CORRUPT, "schema version is not a number");
        version = sqlite3_column_int64(ver.get(), 0);
      } else if (rc != SQLITE_DONE) {
        Fail(db_, rc, sqlite3_errmsg(db_));
      }
    }
  }
  if (version > kSchemaVersion) {
    // Written by a newer game: its data is fine, this build just cannot read it.
    Close();
    throw Refused{OpenRefusal::Newer,
                  "The saved data in " + path_ + " was written by a newer version of Orb Shrine (format " +
                      std::to_string(version) + "). Update the game to continue.",
                  std::to_string(version)};
  }

  const int32_t token = TokenOf(db_);
  if (version == kSchemaVersion && token != 0) {
    tokenSql_ = "PRAGMA user_version = " + std::to_string(token);
    return;  // an up-to-date store: opening writes nothing
  }
  // A new store, or one of an earlier format: make (or complete) the tables
  // in one transaction.
  const int32_t newToken = token != 0 ? token : NewToken();
  tokenSql_ = "PRAGMA user_version = " + std::to_string(newToken);
  Exec(db_, "BEGIN IMMEDIATE");
  Exec(db_, "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) "
            "WITHOUT ROWID");
  Exec(db_, "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID");
  Exec(db_, "CREATE TABLE IF NOT EXISTS set_aside(key TEXT NOT NULL, type, value, why TEXT, set_at TEXT)");
  Exec(db_, "INSERT INTO meta(name, value) VALUES('schema_version', " + std::to_string(kSchemaVersion) +
                ") ON CONFLICT(name) DO UPDATE SET value = excluded.value");
  Exec(db_, tokenSql_);
  Exec(db_, "COMMIT");
  // Puts the token into the main file, so that later journals can be told
  // apart. Failing here (a full disk) only delays that.
  sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

void SqlitePrefs::CheckTables() {
  // Tables of the game's names that are not the game's (a view, a key without
  // a primary key, a missing column): the statements the store needs do not
  // compile on them. Preparing writes nothing, so a file that fails here is
  // set aside exactly as found.
  const std::pair<const char*, const char*> needs[] = {
      {"prefs", "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"},
      {"meta", "INSERT INTO meta(name, value) VALUES(?1, ?2) ON CONFLICT(name) DO UPDATE SET value = excluded.value"},
      {"set_aside", "INSERT INTO set_aside(key, type, value, why, set_at) VALUES(?1, ?2, ?3, ?4, ?5)"},
  };
  for (const auto& [table, sql] : needs) {
    Stmt kind = Prepare(db_, "SELECT type FROM sqlite_master WHERE name = ?1");
    sqlite3_bind_text(kind.get(), 1, table, -1, SQLITE_STATIC);
    const int rc = sqlite3_step(kind.get());
    if (rc == SQLITE_DONE) continue;  // made below
    if (rc != SQLITE_ROW) Fail(db_, rc, sqlite3_errmsg(db_));
    const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(kind.get(), 0));
    if (!type || std::strcmp(type, "table") != 0)
      Fail(db_, SQLITE_CORRUPT, std::string("\"") + table + "\" is a " + (type ? type : "?") + ", not a table");
    sqlite3_stmt* s = nullptr;
    const int prc = sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
    sqlite3_finalize(s);
    if (prc != SQLITE_OK)
      Fail(db_, SQLITE_CORRUPT, std::string("the table \"") + table + "\" is not the game's: " + sqlite3_errmsg(db_));
  }
}

void SqlitePrefs::Load() {
  Stmt sel = Prepare(db_, "SELECT key, type, value FROM prefs");
  int rc;
  while ((rc = sqlite3_step(sel.get())) == SQLITE_ROW) {
    sqlite3_stmt* s = sel.get();
    const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    std::string key(k ? k : "", k ? static_cast<size_t>(sqlite3_column_bytes(s, 0)) : 0);
    const bool floatTag = sqlite3_column_type(s, 1) == SQLITE_INTEGER && sqlite3_column_int64(s, 1) == kTypeFloat;
    // What the game wrote reads back as written. A value a tool wrote is
    // taken by what it is (an integer, a number, text), whatever its tag;
    // the reader then takes what is plainly meant or sets it aside.
    switch (sqlite3_column_type(s, 2)) {
      case SQLITE_INTEGER: {
        const int64_t i = sqlite3_column_int64(s, 2);
        if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max())
          values_[key] = static_cast<int32_t>(i);
        else
          values_[key] = std::to_string(i);
        break;
      }
      case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(s, 2);
        constexpr float kInf = std::numeric_limits<float>::infinity();
        values_[key] = std::fabs(d) <= std::numeric_limits<float>::max() ? static_cast<float>(d) : d < 0 ? -kInf : kInf;
        break;
      }
      case SQLITE_TEXT: {
        const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
        values_[key] = std::string(v, static_cast<size_t>(sqlite3_column_bytes(s, 2)));
        break;
      }
      case SQLITE_NULL:
        // SQLite stores a NaN as NULL.
        if (floatTag) values_[key] = std::numeric_limits<float>::quiet_NaN();
        else unreadable_[key] = "null";
        break;
      default:
        unreadable_[key] = "a blob of " + std::to_string(sqlite3_column_bytes(s, 2)) + " bytes";
        break;
    }
  }
  if (rc != SQLITE_DONE) Fail(db_, rc, std::string("reading values: ") + sqlite3_errmsg(db_));
}

void SqlitePrefs::PrepareStatements() {
  upsert_ = Prepare(db_,
                    "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                    "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                    SQLITE_PREPARE_PERSISTENT)
                .release();
}

bool SqlitePrefs::OnSetAside(const SetAsideValue& v) const {
  PendingAside p;
  p.key = v.key;
  p.why = v.why;
  p.setAt = UtcText(clock_ ? clock_() : std::time(nullptr));
  bool fromFile = false;
  if (db_ && !dirty_.count(v.key)) {
    // The exact stored form, as the file has it.
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT type, value FROM prefs WHERE key = ?1", -1, &s, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(s, 1, v.key.data(), static_cast<int>(v.key.size()), SQLITE_STATIC);
      if (sqlite3_step(s) == SQLITE_ROW) {
        p.type = CellOf(s, 0);
        p.value = CellOf(s, 1);
        fromFile = true;
      }
    }
    sqlite3_finalize(s);
  }
  if (!fromFile) {
    // Set in this run and not yet flushed (a key read under the wrong type).
    p.value.storage = SQLITE_TEXT;
    p.value.bytes = v.raw;
  }
  // Kept in an earlier run already: nothing to add, nothing to tell.
  if (db_) {
    sqlite3_stmt* s = nullptr;
    bool known = false;
    if (sqlite3_prepare_v2(db_, "SELECT 1 FROM set_aside WHERE key = ?1 AND type IS ?2 AND value IS ?3", -1, &s,
                           nullptr) == SQLITE_OK) {
      sqlite3_bind_text(s, 1, p.key.data(), static_cast<int>(p.key.size()), SQLITE_STATIC);
      Bind(s, 2, p.type);
      Bind(s, 3, p.value);
      known = sqlite3_step(s) == SQLITE_ROW;
    }
    sqlite3_finalize(s);
    if (known) return false;
  }
  pendingAside_.push_back(std::move(p));
  return true;
}

bool SqlitePrefs::Commit() {
  if (dirty_.empty() && pendingAside_.empty()) return true;
  sqlite3_stmt* s = upsert_;
  try {
    Exec(db_, "BEGIN IMMEDIATE");
    // Values set aside go first: the write that replaces one is in the same
    // transaction, so it never commits without them.
    if (!pendingAside_.empty()) {
      Stmt ins = Prepare(db_, "INSERT INTO set_aside(key, type, value, why, set_at) VALUES(?1, ?2, ?3, ?4, ?5)");
      for (const PendingAside& p : pendingAside_) {
        sqlite3_bind_text(ins.get(), 1, p.key.data(), static_cast<int>(p.key.size()), SQLITE_STATIC);
        Bind(ins.get(), 2, p.type);
        Bind(ins.get(), 3, p.value);
        sqlite3_bind_text(ins.get(), 4, p.why.data(), static_cast<int>(p.why.size()), SQLITE_STATIC);
        sqlite3_bind_text(ins.get(), 5, p.setAt.data(), static_cast<int>(p.setAt.size()), SQLITE_STATIC);
        StepDone(db_, ins.get(), "keeping \"" + p.key + "\" aside");
        sqlite3_reset(ins.get());
      }
    }
    for (const std::string& key : dirty_) Upsert(db_, s, key, values_.at(key));
    Exec(db_, tokenSql_);
    Exec(db_, "COMMIT");
  } catch (const SqlError& e) {
    sqlite3_clear_bindings(s);
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    saveProblem_ = IsDiskFull(e.code, e.sysErrno) ? SaveProblem::DiskFull : SaveProblem::Failed;
    log_->Error("preference store: flush of " + std::to_string(dirty_.size()) + " values failed (" + e.what() +
                "); they stay in memory and the next flush tries again");
    return false;
  }
  sqlite3_clear_bindings(s);
  dirty_.clear();
  pendingAside_.clear();
  saveProblem_ = SaveProblem::None;
  if (afterCommit_) afterCommit_();
  return true;
}

bool SqlitePrefs::SimulateFullDiskForTest(bool full) {
  // max_page_count cannot go below the current size, so 1 means "no growth".
  const char* sql = full ? "PRAGMA max_page_count = 1" : "PRAGMA max_page_count = 2147483646";
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SqlitePrefs::CopyTo(const std::string& dest, std::string& error, const std::function<void()>& afterStep,
                         int pagesPerStep) {
  // Whatever this frame flushed belongs in the copy too.
  if (!FlushNow()) {
    error = "the progress in memory could not be saved first";
    return false;
  }
  if (Exists(dest) || Exists(dest + "-journal")) {
    error = dest + " already exists";
    return false;
  }
  sqlite3* out = nullptr;
  auto fail = [&](const std::string& why) {
    if (out) sqlite3_close_v2(out);
    std::error_code ec;
    fs::remove(dest, ec);
    fs::remove(dest + "-journal", ec);
    error = why;
    return false;
  };
  if (const int rc = sqlite3_open_v2(dest.c_str(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                     nullptr);
      rc != SQLITE_OK)
    return fail(out ? sqlite3_errmsg(out) : sqlite3_errstr(rc));
  sqlite3_backup* copy = sqlite3_backup_init(out, "main", db_, "main");
  if (!copy) return fail(sqlite3_errmsg(out));
  int rc;
  while ((rc = sqlite3_backup_step(copy, std::max(1, pagesPerStep))) == SQLITE_OK)
    if (afterStep) afterStep();
  const int finished = sqlite3_backup_finish(copy);
  if (rc != SQLITE_DONE) return fail(std::string("copying the saved data: ") + sqlite3_errstr(rc));
  if (finished != SQLITE_OK) return fail(std::string("copying the saved data: ") + sqlite3_errmsg(out));
  // The pages carry the store's mark of write-ahead logging; the copy is to
  // be one file that any tool opens read-only without companions.
  try {
    const std::string mode = StepText(out, Prepare(out, "PRAGMA journal_mode=DELETE").get());
    if (mode != "delete") return fail("the copy kept journal mode " + mode);
  } catch (const SqlError& e) {
    return fail(e.what());
  }
  if (sqlite3_close(out) != SQLITE_OK) {
    const std::string why = sqlite3_errmsg(out);
    out = nullptr;  // close_v2 in fail() would close it a second time
    return fail(why);
  }
  return true;
}

bool SqlitePrefs::ReplaceRows(const std::function<void()>& fill, std::string& error) {
  if (!dirty_.empty() || !pendingAside_.empty()) {
    error = "the progress in memory has not been saved yet";
    return false;
  }
  try {
    Exec(db_, "BEGIN IMMEDIATE");
    Exec(db_, "DELETE FROM prefs");
    fill();
    Exec(db_, tokenSql_);
    Exec(db_, "COMMIT");
  } catch (const SqlError& e) {
    if (upsert_) sqlite3_clear_bindings(upsert_);
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    error = e.what();
    return false;
  }
  if (upsert_) sqlite3_clear_bindings(upsert_);
  values_.clear();
  unreadable_.clear();
  try {
    Load();
  } catch (const SqlError& e) {
    // Committed, but not read back: the next start reads the file.
    log_->Error(std::string("preference store: the replaced values could not be read back: ") + e.what());
    error = e.what();
    return false;
  }
  return true;
}

bool SqlitePrefs::ReplaceAllFrom(const std::string& source, std::string& error) {
  // ATTACH would make an empty file where none is.
  if (!Exists(source)) {
    error = source + " does not exist";
    return false;
  }
  try {
    Stmt attach = Prepare(db_, "ATTACH DATABASE ?1 AS source");
    sqlite3_bind_text(attach.get(), 1, source.data(), static_cast<int>(source.size()), SQLITE_STATIC);
    StepDone(db_, attach.get(), "opening " + source);
  } catch (const SqlError& e) {
    error = e.what();
    return false;
  }
  const bool ok = ReplaceRows([&] { Exec(db_, "INSERT INTO main.prefs(key, type, value) SELECT key, type, value FROM source.prefs"); },
                              error);
  sqlite3_exec(db_, "DETACH DATABASE source", nullptr, nullptr, nullptr);
  return ok;
}

bool SqlitePrefs::ReplaceAll(const std::map<std::string, PrefValue>& values, std::string& error) {
  return ReplaceRows(
      [&] {
        for (const auto& [key, value] : values) Upsert(db_, upsert_, key, value);
      },
      error);
}

void SqlitePrefs::Close() {
  if (upsert_) sqlite3_finalize(upsert_);
  upsert_ = nullptr;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

}  // namespace orb::platform
