#include "cloud/db.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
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
      // A constructor that throws never reaches the destructor, so the handle is closed here,
      // after its message has been copied into why.
      sqlite3_close(db_);
      db_ = nullptr;
      throw DbError("cannot open " + path + ": " + why, false);
    }
    sqlite3_busy_timeout(db_, 5000);
    // Extended codes carry detail in the higher bits, so Fail masks them before comparing.
    sqlite3_extended_result_codes(db_, 1);
    // Switching to WAL takes a lock that SQLite does not wait for: two
    // copies opening a new file together would see "database is locked".
    for (int attempt = 0;; ++attempt) {
      try {
        Exec("PRAGMA journal_mode=WAL");
        break;
      } catch (const DbError& e) {
        // 250 sleeps of 20 ms give up after about 5 seconds, in line with the busy timeout above.
        // An error other than a lock ends the loop at once.
        if (!e.retry() || attempt >= 250) {
          sqlite3_close(db_);
          db_ = nullptr;
          throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    Exec("PRAGMA synchronous=FULL");
    // SQLite leaves foreign keys off on each new connection; without this the ON DELETE CASCADE
    // clauses in the schema would do nothing.
    Exec("PRAGMA foreign_keys=ON");
  }
  ~SqliteConnection() override { sqlite3_close(db_); }

  Result Exec(const std::string& sql, const std::vector<Value>& params = {}) override {
    // $N -> ?N: SQLite would take "$1" as a named parameter numbered by
    // first appearance, which breaks as soon as $2 is written before $1.
    std::string text;
    text.reserve(sql.size());
    // The scan knows nothing of quotes: a $ before a digit inside an SQL literal changes too, so
    // such text belongs in params.
    for (size_t i = 0; i < sql.size(); ++i) text += (sql[i] == '$' && i + 1 < sql.size() && isdigit(sql[i + 1])) ? '?' : sql[i];
    sqlite3_stmt* st = nullptr;
    // Only the first statement in the text is compiled, which is why the migrations hold one
    // statement per entry.
    int rc = sqlite3_prepare_v2(db_, text.c_str(), -1, &st, nullptr);
    if (rc != SQLITE_OK) Fail(rc, "prepare");
    // Declared once prepare has succeeded, so the statement is finalized on a normal return and
    // also when Fail throws below.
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
          // The text is fetched before its length because the conversion to text can change the
          // byte count. Integers arrive as decimal digits, as they do from PostgreSQL.
          const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
          row.emplace_back(std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, c))));
        }
      }
      out.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) Fail(rc, "step");
    // SQLite keeps this count from the last INSERT, UPDATE or DELETE, so it means something only
    // right after one of those. Rows removed by a cascade are not included.
    out.changed = sqlite3_changes(db_);
    return out;
  }
  // Takes the write lock up front. A plain BEGIN would take it at the first write, where a
  // transaction that has already read can be refused without waiting.
  void Begin() override { Exec("BEGIN IMMEDIATE", {}); }
  void Commit() override { Exec("COMMIT", {}); }
  void Rollback() override {
    // SQLite may have ended the transaction itself, or BEGIN may have failed; autocommit is then
    // on and there is nothing to undo. Calling sqlite3_exec directly keeps a failed rollback from
    // throwing inside Transaction's catch blocks.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  bool postgres() const override { return false; }
  bool healthy() const override { return db_ != nullptr; }

 private:
  [[noreturn]] void Fail(int rc, const char* what) {
    // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5,
    // SQLITE_BUSY.
    const int primary = rc & 0xff;
    throw DbError(std::string("sqlite ") + what + ": " + sqlite3_errmsg(db_),
                  primary == SQLITE_BUSY || primary == SQLITE_LOCKED);
  }
  sqlite3* db_ = nullptr;
};

// ---- PostgreSQL -----------------------------------------------------------

// Cancel requests go out from a thread of their own: sending one opens a
// new connection to the server, which may be the very thing that hangs.
class Canceller {
 public:
  static Canceller& Get() {
    static Canceller* c = new Canceller;  // never destroyed: its thread may be stuck at exit
    return *c;
  }
  // Takes the cancel object; drops it when too many are waiting already.
  void Send(PGcancel* cancel) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.size() >= 16) {
      PQfreeCancel(cancel);
      return;
    }
    queue_.push_back(cancel);
    cv_.notify_one();
  }

 private:
  Canceller() {
    std::thread([this] {
      for (;;) {
        PGcancel* c = nullptr;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          cv_.wait(lock, [&] { return !queue_.empty(); });
          c = queue_.front();
          queue_.pop_front();
        }
        char why[256];
        PQcancel(c, why, sizeof why);
        PQfreeCancel(c);
      }
    }).detach();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<PGcancel*> queue_;
};

std::string Trimmed(std::string why) {
  while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
  return why;
}

class PgConnection : public Connection {
 public:
  PgConnection(const std::string& url, const Options& o) : statementTimeout_(o.statementTimeout) {
    // The service's defaults first: a keyword given again later, as in the
    // URL, wins.
    std::vector<std::pair<std::string, std::string>> params;
    if (o.connectTimeout > 0) params.emplace_back("connect_timeout", std::to_string(o.connectTimeout));
    if (o.tcpTimeout > 0) {
      params.emplace_back("tcp_user_timeout", std::to_string(o.tcpTimeout * 1000));
      params.emplace_back("keepalives", "1");
      params.emplace_back("keepalives_idle", std::to_string(std::max(1, o.tcpTimeout)));
      params.emplace_back("keepalives_interval", std::to_string(std::max(1, o.tcpTimeout / 3)));
      params.emplace_back("keepalives_count", "3");
    }
    params.emplace_back("dbname", url);
    std::vector<const char*> keys, values;
    for (const auto& [k, v] : params) {
      keys.push_back(k.c_str());
      values.push_back(v.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      const std::string why = Trimmed(conn_ ? PQerrorMessage(conn_) : "out of memory");
      PQfinish(conn_);
      conn_ = nullptr;
      throw DbError("cannot connect to " + RedactUrl(url) + ": " + why, false);
    }
    // Notices (an index that already exists, ...) are not errors; keep them off stderr.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  }
  ~PgConnection() override { PQfinish(conn_); }

  Result Exec(const std::string& sql, const std::vector<Value>& params = {}) override {
    if (broken_) throw DbError("postgresql: the connection was given up", false);
    std::vector<std::string> texts;
    std::vector<const char*> values;
    texts.reserve(params.size());
    for (const Value& v : params) texts.push_back(ToText(v));
    for (size_t i = 0; i < params.size(); ++i)
      values.push_back(std::holds_alternative<std::nullptr_t>(params[i]) ? nullptr : texts[i].c_str());
    if (!PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(), nullptr,
                           nullptr, 0))
      throw DbError("postgresql: " + Trimmed(PQerrorMessage(conn_)), false);
    PGresult* res = Await();
    struct Clear {
      PGresult* r;
      ~Clear() { PQclear(r); }
    } clear{res};
    const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
      const std::string code = state ? state : "";
      const std::string why = Trimmed(res ? PQresultErrorMessage(res) : PQerrorMessage(conn_));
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
    if (!broken_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE) {
      try {
        Exec("ROLLBACK", {});
      } catch (const DbError&) {
        broken_ = true;
      }
    }
  }
  bool postgres() const override { return true; }
  bool healthy() const override {
    // A connection left inside a transaction (a ROLLBACK that failed) is
    // no good to the next user either.
    return conn_ && !broken_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE;
  }
  bool Alive() override {
    if (!healthy()) return false;
    pollfd p{PQsocket(conn_), POLLIN, 0};
    if (poll(&p, 1, 0) > 0) PQconsumeInput(conn_);
    return healthy();
  }

 private:
  // The statement's one result, waiting no longer than the statement
  // timeout; the results after it (none, for one statement) are read too.
  PGresult* Await() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(statementTimeout_);
    PGresult* last = nullptr;
    for (;;) {
      const int flushed = PQflush(conn_);
      if (flushed < 0) break;
      if (flushed == 0 && !PQisBusy(conn_)) {
        PGresult* r = PQgetResult(conn_);
        if (!r) return last;
        // The first error is what the caller hears about.
        if (last && PQresultStatus(last) != PGRES_TUPLES_OK && PQresultStatus(last) != PGRES_COMMAND_OK) {
          PQclear(r);
        } else {
          PQclear(last);
          last = r;
        }
        continue;
      }
      int waitMs = -1;
      if (statementTimeout_ > 0) {
        const auto left = deadline - std::chrono::steady_clock::now();
        waitMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
        if (waitMs <= 0) {
          PQclear(last);
          GiveUp();
          throw DbError("postgresql: no answer within " + std::to_string(statementTimeout_) + " s", false);
        }
      }
      pollfd p{PQsocket(conn_), static_cast<short>(POLLIN | (flushed == 1 ? POLLOUT : 0)), 0};
      const int ready = poll(&p, 1, waitMs);
      if (ready < 0 && errno != EINTR) break;
      if (ready > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP)) && !PQconsumeInput(conn_)) break;
    }
    // The connection failed under the statement.
    PQclear(last);
    broken_ = true;
    throw DbError("postgresql: " + Trimmed(PQerrorMessage(conn_)), false);
  }

  // The server may still be at the statement: ask it to stop, and never use
  // this connection again (closing it rolls back what it had begun).
  void GiveUp() {
    broken_ = true;
    if (PGcancel* c = PQgetCancel(conn_)) Canceller::Get().Send(c);
  }

  PGconn* conn_ = nullptr;
  int statementTimeout_ = 0;
  bool broken_ = false;
};

}  // namespace

struct Database::Pool {
  std::function<std::unique_ptr<Connection>()> open;
  int limit = 4;
  mutable std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::unique_ptr<Connection>> idle;
  int open_count = 0;

  long long waits = 0;
  double waitSeconds = 0;
  int waitLimitSeconds = 0;

  std::unique_ptr<Connection> Acquire() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      if (idle.empty() && open_count >= limit) {
        // Handlers may outnumber connections: they take turns, but a store
        // that holds every connection (statements hanging) fails the
        // request rather than holding its thread for ever.
        const auto start = std::chrono::steady_clock::now();
        const auto ready = [&] { return !idle.empty() || open_count < limit; };
        bool got = true;
        if (waitLimitSeconds > 0)
          got = cv.wait_for(lock, std::chrono::seconds(waitLimitSeconds), ready);
        else
          cv.wait(lock, ready);
        ++waits;
        waitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!got) throw DbError("no store connection free within " + std::to_string(waitLimitSeconds) + " s", false);
      }
      if (idle.empty()) break;
      auto c = std::move(idle.back());
      idle.pop_back();
      // One the server closed while it sat here (a restart, an ended
      // session) is dropped before it can fail a request.
      if (c->Alive()) return c;
      --open_count;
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

// Hides what stands between the first colon and the first @ after the scheme: u:p@h/d becomes
// u:***@h/d. In u@h:5432 the colon follows the @ and is the port, so the URL comes back unchanged.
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

// The version is the number of steps, so new steps go at the end; a store at version 1 never runs
// the first entry again.
int CurrentSchemaVersion() { return static_cast<int>(kMigrations.size()); }

std::unique_ptr<Database> Database::Open(const std::string& url, int poolSize, std::string* error) {
  Options options;
  options.poolSize = poolSize;
  return Open(url, options, error);
}

std::unique_ptr<Database> Database::Open(const std::string& url, const Options& options, std::string* error) {
  std::unique_ptr<Database> db(new Database);
  db->options_ = options;
  db->pool_ = std::make_unique<Pool>();
  db->pool_->limit = std::max(1, options.poolSize);
  db->pool_->waitLimitSeconds = options.statementTimeout;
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
    db->pool_->open = [url, options] { return std::unique_ptr<Connection>(new PgConnection(url, options)); };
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
    db->WithConnection([&](Connection& c) { db->ReadClock(c); });
  } catch (const std::exception& e) {
    *error = e.what();
    return nullptr;
  }
  return db;
}

Database::~Database() = default;

// Starts no transaction, so each statement commits by itself, and a callback that begins one must
// also end it. A callback should not call back into the same Database: with a pool of one, the
// inner Acquire would wait for the connection held here.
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

double Database::LocalNow() const {
  if (options_.localClock) return options_.localClock();
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

bool Database::ReadClock(Connection& c) {
  if (options_.clock) return true;
  // Halfway through the round trip is when the store read its clock.
  const double before = LocalNow();
  const Result r = c.Exec(c.postgres() ? "SELECT EXTRACT(EPOCH FROM clock_timestamp())"
                                       : "SELECT (julianday('now') - 2440587.5) * 86400.0");
  const double after = LocalNow();
  const std::string text = r.rows.at(0).at(0).value_or("");
  char* end = nullptr;
  const double store = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0') return false;
  clockOffset_ = store - (before + after) / 2;
  return true;
}

double Database::NowSeconds() const {
  if (options_.clock) return static_cast<double>(options_.clock());
  return LocalNow() + clockOffset_.load();
}

int64_t Database::Now() const {
  if (options_.clock) return options_.clock();
  return static_cast<int64_t>(std::floor(NowSeconds()));
}

Database::PoolStats Database::poolStats() const {
  std::lock_guard<std::mutex> lock(pool_->mutex);
  PoolStats s;
  s.open = pool_->open_count;
  s.inUse = pool_->open_count - static_cast<int>(pool_->idle.size());
  s.limit = pool_->limit;
  s.waits = pool_->waits;
  s.waitSeconds = pool_->waitSeconds;
  return s;
}

bool Database::Ping() {
  std::lock_guard<std::mutex> lock(pingMutex_);
  try {
    if (!pingConnection_ || !pingConnection_->Alive()) pingConnection_ = pool_->open();
    return ReadClock(*pingConnection_);
  } catch (const std::exception&) {
    pingConnection_.reset();
    return false;
  }
}

// The callback can run up to five times, so it must set its results afresh on each run and leave
// effects outside the store until this returns.
void Database::Transaction(const std::function<void(Connection&)>& fn) {
  for (int attempt = 0;; ++attempt) {
    // Outside the try, as a failed open leaves nothing to roll back; its error goes straight to
    // the caller.
    std::unique_ptr<Connection> c = pool_->Acquire();
    try {
      c->Begin();
      fn(*c);
      // Inside the try because a conflict may surface only at commit, and then the whole callback
      // has to run again.
      c->Commit();
      pool_->Release(std::move(c));
      return;
    } catch (const DbError& e) {
      // Rollback comes before Release, so that the next borrower does not inherit an open
      // transaction.
      c->Rollback();
      pool_->Release(std::move(c));
      if (!e.retry() || attempt >= 4) throw;
      // Waits 10, 20, 40 and 80 ms before the four retries, with the connection already back in
      // the pool for others to use.
      std::this_thread::sleep_for(std::chrono::milliseconds(10 << attempt));
    } catch (...) {
      c->Rollback();
      pool_->Release(std::move(c));
      throw;
    }
  }
}

}  // namespace orb::cloud::db
