#pragma once
// The backend's storage: SQLite (one file, the default) or PostgreSQL, chosen
// by a URL, behind one small interface. Statements are written once, with $1,
// $2 ... placeholders, and every value travels as a bound parameter; no value
// is ever pasted into SQL text. A pool hands each handler thread its own
// connection.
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
};

class Database {
 public:
  // "sqlite:PATH" or "postgresql://..." / "postgres://..." (libpq's URL; the
  // password belongs in ~/.pgpass or PGPASSFILE). Opens one connection to
  // check the store and brings its schema up to date.
  static std::unique_ptr<Database> Open(const std::string& url, int poolSize, std::string* error);
  ~Database();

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
  bool Ping();

  struct Pool;

 private:
  Database() = default;
  std::unique_ptr<Pool> pool_;
  std::mutex pingMutex_;
  std::unique_ptr<Connection> pingConnection_;
  std::string description_;
  bool postgres_ = false;
  int schemaVersion_ = 0;
};

// The URL with the password of a user:password@ part replaced by "***".
std::string RedactUrl(const std::string& url);

// The schema version this build writes.
int CurrentSchemaVersion();

}  // namespace orb::cloud::db
