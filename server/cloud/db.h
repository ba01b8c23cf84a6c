#pragma once
// The backend's storage: SQLite (one file, the default) or PostgreSQL, chosen
// by a URL, behind one small interface. Statements are written once, with $1,
// $2 ... placeholders, and every value travels as a bound parameter; no value
// is ever pasted into SQL text. A pool hands each handler thread its own
// connection.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace orb::cloud::db {

using Value = std::variant<std::nullptr_t, int64_t, std::string>;
using Row = std::vector<std::optional<std::string>>;  // each column as text, nullopt for NULL

struct Result {
  std::vector<Row> rows;
  int64_t changed = 0;  // rows inserted, updated or deleted
};

// A failed statement or a lost connection. `retry` marks a conflict between
// transactions (busy, serialization, deadlock) that is worth another try.
class DbError : public std::runtime_error {
 public:
  DbError(const std::string& what, bool retry) : std::runtime_error(what), retry_(retry) {}
  bool retry() const { return retry_; }

 private:
  bool retry_;
};

class Connection {
 public:
  virtual ~Connection() = default;
  virtual Result Exec(const std::string& sql, const std::vector<Value>& params = {}) = 0;
  // A transaction that will write: SQLite takes its write lock at once, so
  // two writers queue instead of failing halfway.
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool postgres() const = 0;
  // False once the connection is unusable; the pool then opens a new one.
  virtual bool healthy() const = 0;
  // healthy(), after reading whatever the server sent meanwhile (the notice
  // of a server that shut down or ended the session), without waiting.
  virtual bool Alive() { return healthy(); }
};

struct Options {
  int poolSize = 4;  // connections at most, beside the readiness probe's
  // PostgreSQL only, in seconds; 0 turns one off. Settings of the same name
  // in the URL win. A statement that outlasts its time is cancelled and its
  // connection dropped: the caller sees a DbError, not a hang. The statement
  // timeout is also the longest a caller waits for a free connection (both
  // stores).
  int connectTimeout = 5;
  int statementTimeout = 10;
  int tcpTimeout = 10;  // unacknowledged data (TCP_USER_TIMEOUT), and keepalives on idle connections
  // The store's clock in whole seconds since 1970. Empty: the database's own
  // (PostgreSQL's, or for SQLite this machine's as SQLite reads it), read
  // at the start and at each Ping and carried forward by `localClock`.
  std::function<int64_t()> clock;
  // This copy's own clock, seconds since 1970 (default the system's). Only
  // its progress between two readings of the store's clock counts, so a
  // copy whose clock is off agrees with the others all the same.
  std::function<double()> localClock;
};

class Database {
 public:
  // "sqlite:PATH" or "postgresql://..." / "postgres://..." (libpq's URL; the
  // password belongs in ~/.pgpass or PGPASSFILE). Opens one connection to
  // check the store and brings its schema up to date.
  static std::unique_ptr<Database> Open(const std::string& url, const Options& options, std::string* error);
  static std::unique_ptr<Database> Open(const std::string& url, int poolSize, std::string* error);
  ~Database();

  // The store's clock (see Options::clock): what expiry, windows and
  // sweeps are measured by, the same for every copy on the store.
  int64_t Now() const;
  double NowSeconds() const;

  // The URL with any password blanked, for logs.
  const std::string& description() const { return description_; }
  bool postgres() const { return postgres_; }
  int schemaVersion() const { return schemaVersion_; }

  // Runs fn in one write transaction on a pooled connection; a conflict with
  // another transaction is retried a few times. Throws DbError otherwise.
  void Transaction(const std::function<void(Connection&)>& fn);
  // Runs fn outside a transaction (each statement commits on its own).
  void WithConnection(const std::function<void(Connection&)>& fn);
  // Whether the store answers a trivial statement, on a connection of its
  // own beside the pool (so that a busy pool does not look like a lost
  // store); reconnects when that connection was lost.
  // Reads the store's clock again on the way.
  bool Ping();

  // The pool's connections, for the metrics.
  struct PoolStats {
    int open = 0, inUse = 0, limit = 0;
    long long waits = 0;        // times a caller found every connection taken
    double waitSeconds = 0;     // and how long such callers waited in all
  };
  PoolStats poolStats() const;

  struct Pool;

 private:
  Database() = default;
  // The store's clock as this copy's clock plus an offset.
  bool ReadClock(Connection& c);
  double LocalNow() const;

  std::unique_ptr<Pool> pool_;
  Options options_;
  std::mutex pingMutex_;
  std::unique_ptr<Connection> pingConnection_;
  std::atomic<double> clockOffset_{0};
  std::string description_;
  bool postgres_ = false;
  int schemaVersion_ = 0;
};

// The URL with the password of a user:password@ part replaced by "***".
std::string RedactUrl(const std::string& url);

// The schema version this build writes.
int CurrentSchemaVersion();

}  // namespace orb::cloud::db
