#include "cloud/db.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace orb::cloud::db {
namespace {

// Each step brings the schema from version i to i + 1. The statements are
// plain SQL that SQLite and PostgreSQL read alike, unless marked for one of
// them; times are whole seconds since 1970, hashes and ids are text.
struct Statement {
  Statement(const char* text) : sql(text) {}  // NOLINT: both stores
  Statement(const char* text, bool postgresOnly) : sql(text), onlyPostgres(postgresOnly) {}
  const char* sql;
  bool onlyPostgres = false;
};
constexpr bool kPostgresOnly = true;

const std::vector<std::vector<Statement>> kMigrations = {
    {
        "CREATE TABLE accounts (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,"
        " created_at BIGINT NOT NULL)",
        "CREATE TABLE sessions (token_hash TEXT PRIMARY KEY,"
        " account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
        " created_at BIGINT NOT NULL, expires_at BIGINT NOT NULL)",
        "CREATE INDEX sessions_by_expiry ON sessions (expires_at)",
        "CREATE INDEX sessions_by_account ON sessions (account_id)",
        "CREATE TABLE reset_tokens (token_hash TEXT PRIMARY KEY,"
        " account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, expires_at BIGINT NOT NULL)",
        "CREATE INDEX reset_tokens_by_account ON reset_tokens (account_id)",
        "CREATE TABLE records (account_id TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,"
        " body TEXT NOT NULL, updated_at BIGINT NOT NULL)",
        "CREATE TABLE signin_failures (key TEXT PRIMARY KEY, failures BIGINT NOT NULL,"
        " last_failure BIGINT NOT NULL, blocked_until BIGINT NOT NULL)",
        "CREATE TABLE rate_windows (key TEXT PRIMARY KEY, window_start BIGINT NOT NULL, hits BIGINT NOT NULL)",
    },
    {
        // Revisions: each account counts its own. A record stored before
        // this step has none until it is next read or written. first_revision
        // is the one a backup was written under; it orders the history and
        // never changes, while revision moves on with each patch.
        "ALTER TABLE accounts ADD COLUMN last_revision BIGINT NOT NULL DEFAULT 0",
        "ALTER TABLE records ADD COLUMN revision BIGINT",
        "ALTER TABLE records ADD COLUMN first_revision BIGINT",
        "CREATE TABLE record_history (account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
        " revision BIGINT NOT NULL, first_revision BIGINT NOT NULL, body TEXT NOT NULL, updated_at BIGINT NOT NULL,"
        " PRIMARY KEY (account_id, revision))",
        "CREATE INDEX record_history_by_age ON record_history (account_id, first_revision)",
        "CREATE TABLE device_keys (key_hash TEXT PRIMARY KEY,"
        " account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
        " created_at BIGINT NOT NULL, last_used BIGINT NOT NULL)",
        "CREATE INDEX device_keys_by_account ON device_keys (account_id, last_used)",
        "CREATE INDEX device_keys_by_use ON device_keys (last_used)",
    },
    {
        // A sign-in attempt is counted as a failure before its password is
        // checked; one that turns out right takes its count back, and these
        // are what the key held before it, for that.
        "ALTER TABLE signin_failures ADD COLUMN prev_last_failure BIGINT NOT NULL DEFAULT 0",
        "ALTER TABLE signin_failures ADD COLUMN prev_blocked_until BIGINT NOT NULL DEFAULT 0",
        // The sweeps find old rows by these instead of reading whole tables.
        "CREATE INDEX signin_failures_by_age ON signin_failures (last_failure)",
        "CREATE INDEX rate_windows_by_age ON rate_windows (window_start)",
        "CREATE INDEX reset_tokens_by_expiry ON reset_tokens (expires_at)",
        // Counters of requests need no durability: a crash of the database
        // empties them (a fresh window for everyone), and in return a
        // counted request writes nothing to the write-ahead log.
        {"ALTER TABLE rate_windows SET UNLOGGED", kPostgresOnly},
    },
};

std::string ToText(const Value& v) {
  if (std::holds_alternative<int64_t>(v)) return std::to_string(std::get<int64_t>(v));
  return std::get<std::string>(v);
}

// ---- SQLite ---------------------------------------------------------------

class SqliteConnection : public Connection {
 public:
  explicit SqliteConnection(const std::string& path) {
    const int rc = sqlite3_open_v2(path.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw DbError("cannot open " + path + ": " + why, false);
    }
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_extended_result_codes(db_, 1);
    // Switching to WAL takes a lock that SQLite does not wait for: two
    // copies opening a new file together would see "database is locked".
    for (int attempt = 0;; ++attempt) {
      try {
        Exec("PRAGMA journal_mode=WAL");
        break;
      } catch (const DbError& e) {
        if (!e.retry() || attempt >= 250) {
          sqlite3_close(db_);
          db_ = nullptr;
          throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    Exec("PRAGMA synchronous=FULL");
    Exec("PRAGMA foreign_keys=ON");
  }
  ~SqliteConnection() override { sqlite3_close(db_); }

  Result Exec(const std::string& sql, const std::vector<Value>& params = {}) override {
    // $N -> ?N: SQLite would take "$1" as a named parameter numbered by
    // first appearance, which breaks as soon as $2 is written before $1.
    std::string text;
    text.reserve(sql.size());
    for (size_t i = 0; i < sql.size(); ++i) text += (sql[i] == '$' && i + 1 < sql.size() && isdigit(sql[i + 1])) ? '?' : sql[i];
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, text.c_str(), -1, &st, nullptr);
    if (rc != SQLITE_OK) Fail(rc, "prepare");
    struct Finalize {
      sqlite3_stmt* s;
      ~Finalize() { sqlite3_finalize(s); }
    } finalize{st};
    for (size_t i = 0; i < params.size(); ++i) {
      const int at = static_cast<int>(i + 1);
      const Value& v = params[i];
      if (std::holds_alternative<std::nullptr_t>(v)) {
        sqlite3_bind_null(st, at);
      } else if (std::holds_alternative<int64_t>(v)) {
        sqlite3_bind_int64(st, at, std::get<int64_t>(v));
      } else {
        const std::string& s = std::get<std::string>(v);
        sqlite3_bind_text(st, at, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      }
    }
    Result out;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      Row row;
      const int n = sqlite3_column_count(st);
      for (int c = 0; c < n; ++c) {
        if (sqlite3_column_type(st, c) == SQLITE_NULL) {
          row.emplace_back(std::nullopt);
        } else {
          const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
          row.emplace_back(std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, c))));
        }
      }
      out.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) Fail(rc, "step");
    out.changed = sqlite3_changes(db_);
    return out;
  }
  void Begin() override { Exec("BEGIN IMMEDIATE", {}); }
  void Commit() override { Exec("COMMIT", {}); }
  void Rollback() override {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  bool postgres() const override { return false; }
  bool healthy() const override { return db_ != nullptr; }

 private:
  [[noreturn]] void Fail(int rc, const char* what) {
    const int primary = rc & 0xff;
    throw DbError(std::string("sqlite ") + what + ": " + sqlite3_errmsg(db_),
                  primary == SQLITE_BUSY || primary == SQLITE_LOCKED);
  }
  sqlite3* db_ = nullptr;
};

// ---- PostgreSQL -----------------------------------------------------------

class PgConnection : public Connection {
 public:
  explicit PgConnection(const std::string& url) {
    conn_ = PQconnectdb(url.c_str());
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
      while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
      PQfinish(conn_);
      conn_ = nullptr;
      throw DbError("cannot connect to " + RedactUrl(url) + ": " + why, false);
    }
    // Notices (an index that already exists, ...) are not errors; keep them off stderr.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  }
  ~PgConnection() override { PQfinish(conn_); }

  Result Exec(const std::string& sql, const std::vector<Value>& params = {}) override {
    std::vector<std::string> texts;
    std::vector<const char*> values;
    texts.reserve(params.size());
    for (const Value& v : params) texts.push_back(ToText(v));
    for (size_t i = 0; i < params.size(); ++i)
      values.push_back(std::holds_alternative<std::nullptr_t>(params[i]) ? nullptr : texts[i].c_str());
    PGresult* res = PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                                 nullptr, nullptr, 0);
    struct Clear {
      PGresult* r;
      ~Clear() { PQclear(r); }
    } clear{res};
    const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
      const std::string code = state ? state : "";
      std::string why = res ? PQresultErrorMessage(res) : PQerrorMessage(conn_);
      while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
      throw DbError("postgresql: " + why, code == "40001" || code == "40P01" || code == "55P03");
    }
    Result out;
    const int rows = PQntuples(res), cols = PQnfields(res);
    for (int r = 0; r < rows; ++r) {
      Row row;
      for (int c = 0; c < cols; ++c) {
        if (PQgetisnull(res, r, c))
          row.emplace_back(std::nullopt);
        else
          row.emplace_back(std::string(PQgetvalue(res, r, c), static_cast<size_t>(PQgetlength(res, r, c))));
      }
      out.rows.push_back(std::move(row));
    }
    const char* n = PQcmdTuples(res);
    out.changed = n && *n ? std::stoll(n) : 0;
    return out;
  }
  void Begin() override { Exec("BEGIN", {}); }
  void Commit() override { Exec("COMMIT", {}); }
  void Rollback() override {
    if (PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE) {
      PGresult* r = PQexec(conn_, "ROLLBACK");
      PQclear(r);
    }
  }
  bool postgres() const override { return true; }
  bool healthy() const override { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

 private:
  PGconn* conn_ = nullptr;
};

}  // namespace

struct Database::Pool {
  std::function<std::unique_ptr<Connection>()> open;
  int limit = 4;
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::unique_ptr<Connection>> idle;
  int open_count = 0;

  std::unique_ptr<Connection> Acquire() {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return !idle.empty() || open_count < limit; });
    if (!idle.empty()) {
      auto c = std::move(idle.back());
      idle.pop_back();
      return c;
    }
    ++open_count;
    lock.unlock();
    try {
      return open();
    } catch (...) {
      std::lock_guard<std::mutex> again(mutex);
      --open_count;
      cv.notify_one();
      throw;
    }
  }
  void Release(std::unique_ptr<Connection> c) {
    std::lock_guard<std::mutex> lock(mutex);
    if (c && c->healthy())
      idle.push_back(std::move(c));
    else
      --open_count;
    cv.notify_one();
  }
};

std::string RedactUrl(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const auto at = url.find('@', scheme + 3);
  const auto slash = url.find('/', scheme + 3);
  if (at == std::string::npos || (slash != std::string::npos && slash < at)) return url;
  const auto colon = url.find(':', scheme + 3);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon + 1) + "***" + url.substr(at);
}

int CurrentSchemaVersion() { return static_cast<int>(kMigrations.size()); }

std::unique_ptr<Database> Database::Open(const std::string& url, int poolSize, std::string* error) {
  std::unique_ptr<Database> db(new Database);
  db->pool_ = std::make_unique<Pool>();
  db->pool_->limit = std::max(1, poolSize);
  db->description_ = RedactUrl(url);
  if (url.rfind("sqlite:", 0) == 0) {
    std::string path = url.substr(7);
    if (path.rfind("//", 0) == 0) path = path.substr(2);  // sqlite:///abs/path
    if (path.empty()) {
      *error = "the sqlite: URL names no file";
      return nullptr;
    }
    std::error_code ec;
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    db->pool_->open = [path] { return std::unique_ptr<Connection>(new SqliteConnection(path)); };
  } else if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
    db->postgres_ = true;
    db->pool_->open = [url] { return std::unique_ptr<Connection>(new PgConnection(url)); };
  } else {
    *error = "unknown store \"" + db->description_ + "\": use sqlite:PATH or postgresql://...";
    return nullptr;
  }

  try {
    db->Transaction([&](Connection& c) {
      // Two copies starting at once against one PostgreSQL migrate one after
      // the other (even CREATE TABLE IF NOT EXISTS can collide there);
      // SQLite's write lock, taken at BEGIN, does the same.
      if (c.postgres()) c.Exec("SELECT pg_advisory_xact_lock(704100)");
      c.Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
      const Result r = c.Exec("SELECT version FROM schema_version");
      int version = 0;
      if (r.rows.empty()) {
        c.Exec("INSERT INTO schema_version (version) VALUES (0)");
      } else {
        version = std::stoi(r.rows[0][0].value_or("0"));
      }
      if (version > CurrentSchemaVersion())
        throw DbError("the store has schema version " + std::to_string(version) + ", newer than this server's " +
                          std::to_string(CurrentSchemaVersion()) + "; run a newer orbshrine-cloud",
                      false);
      for (int v = version; v < CurrentSchemaVersion(); ++v) {
        for (const Statement& st : kMigrations[static_cast<size_t>(v)])
          if (!st.onlyPostgres || c.postgres()) c.Exec(st.sql);
      }
      c.Exec("UPDATE schema_version SET version = $1", {int64_t{CurrentSchemaVersion()}});
      db->schemaVersion_ = CurrentSchemaVersion();
    });
  } catch (const std::exception& e) {
    *error = e.what();
    return nullptr;
  }
  return db;
}

Database::~Database() = default;

void Database::WithConnection(const std::function<void(Connection&)>& fn) {
  std::unique_ptr<Connection> c = pool_->Acquire();
  try {
    fn(*c);
  } catch (...) {
    pool_->Release(std::move(c));
    throw;
  }
  pool_->Release(std::move(c));
}

bool Database::Ping() {
  std::lock_guard<std::mutex> lock(pingMutex_);
  try {
    if (!pingConnection_ || !pingConnection_->healthy()) pingConnection_ = pool_->open();
    pingConnection_->Exec("SELECT 1");
    return true;
  } catch (const std::exception&) {
    pingConnection_.reset();
    return false;
  }
}

void Database::Transaction(const std::function<void(Connection&)>& fn) {
  for (int attempt = 0;; ++attempt) {
    std::unique_ptr<Connection> c = pool_->Acquire();
    try {
      c->Begin();
      fn(*c);
      c->Commit();
      pool_->Release(std::move(c));
      return;
    } catch (const DbError& e) {
      c->Rollback();
      pool_->Release(std::move(c));
      if (!e.retry() || attempt >= 4) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(10 << attempt));
    } catch (...) {
      c->Rollback();
      pool_->Release(std::move(c));
      throw;
    }
  }
}

}  // namespace orb::cloud::db
