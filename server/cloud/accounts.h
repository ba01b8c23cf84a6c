#pragma once
// Accounts, sessions, device keys, password resets and each account's backup
// record with its last backups (the HTTP API is described in
// docs/cloud-api.md; the record handlers live in records.cpp).
//
// Nothing that matters is kept in memory: sessions, the sign-in slow-down and
// the rate limits live in the store, so several copies of the service can run
// behind a load balancer on one PostgreSQL. Passwords are kept only as
// Argon2id hashes, session and reset tokens and device keys only as BLAKE2b
// hashes; neither a password nor a live token is ever logged.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "cloud/router.h"

namespace orb::cloud {

namespace db {
class Connection;
class Database;
}
class Mailer;
class Metrics;
class PasswordHasher;

struct AccountConfig {
  int64_t sessionSeconds = 24 * 3600;
  int64_t resetLinkSeconds = 3600;
  std::string publicUrl;  // base of the reset link, without a trailing slash
  // Shape limits of a record: values in the whole tree, and nesting. The
  // game's record has 215 fields today; the roster may grow.
  int maxRecordValues = 20000;
  int maxRecordDepth = 32;
};

class AccountService {
 public:
  using LogSink = std::function<void(const std::string&)>;

  // The store, the mailer, the log and the hasher must outlive the service.
  // Without a hasher, passwords are hashed on the handler's own thread.
  // Every time the service keeps or compares is the store's clock
  // (db::Database::Now), so copies whose clocks differ agree on what expired.
  AccountService(db::Database& store, Mailer& mailer, AccountConfig config, LogSink log,
                 PasswordHasher* hasher = nullptr);
  ~AccountService();
  AccountService(const AccountService&) = delete;
  AccountService& operator=(const AccountService&) = delete;

  void AddRoutes(Router& router);

  // Drops expired sessions, reset links and device keys, and old counters,
  // a batch at a time so that no statement holds its table for long.
  void Sweep();
  // Sweeps every `seconds` on a thread of its own until the service is
  // destroyed, so that no request ever waits for a sweep.
  void StartSweeping(int seconds);
  // Where refusals by a limit are counted; set before the first request.
  void SetMetrics(Metrics* metrics) { metrics_ = metrics; }

 private:
  struct Ctx;
  Response SignUp(const Request& r);
  Response SignIn(const Request& r);
  Response SignOut(const Request& r);
  Response DeleteAccount(const Request& r);
  Response RequestReset(const Request& r);
  Response ResetPage(const Request& r);
  Response ResetSubmit(const Request& r);
  Response ReadRecord(const Request& r);
  Response WriteRecord(const Request& r);
  Response PatchRecord(const Request& r);
  Response ListRevisions(const Request& r);
  Response ReadRevision(const Request& r);
  Response PatchRevision(const Request& r);
  // A merge patch of the current backup (target 0) or of the one with that revision.
  Response PatchBackup(const Request& r, int64_t target);

  struct SlowDownKeys {
    std::string pair, address, account;
  };
  static SlowDownKeys KeysFor(const std::string& email, const std::string& address);
  // A sign-in attempt (a password checked), with the count of failures of
  // each key that it brought.
  struct Attempt {
    SlowDownKeys keys;
    int64_t at = 0;
    int64_t pair = 0, address = 0, account = 0;
  };
  // Counts the attempt as a failure of each of its keys, unless a wait
  // applies to one of them (a valid device key lifts the account-wide wait,
  // never the pair's or the address's). The check and the count are one
  // step in the store, before the password is checked, so that parallel
  // guesses on any number of copies each meet the count of the ones before.
  // 0 when counted, else the seconds to wait (and nothing was counted).
  int64_t BeginAttempt(Attempt* attempt, bool deviceKnown);
  // The password was right: the attempt was no failure of the address or
  // the account (the pair's run is cleared by the caller). Runs inside the
  // caller's transaction.
  static void TakeBack(db::Connection& c, const Attempt& attempt);
  void LogFailure(const Attempt& attempt, const std::string& account) const;

  // The account of a valid bearer token, or "" (and the refusal is logged).
  std::string Authenticate(const Request& r, const char* what);
  // True while the key has had fewer than `limit` hits in the current window.
  bool Allow(const std::string& key, int limit, int64_t windowSeconds, int64_t* retryAfter);
  void Log(const std::string& line) const;

  db::Database& store_;
  Mailer& mailer_;
  AccountConfig config_;
  LogSink log_;
  Metrics* metrics_ = nullptr;
  std::unique_ptr<PasswordHasher> ownHasher_;
  PasswordHasher* hasher_ = nullptr;
  std::string dummyHash_;  // verified against for unknown addresses, so timing says nothing
  std::mutex sweepMutex_;
  std::condition_variable sweepCv_;
  bool stopSweeping_ = false;
  std::thread sweeper_;
};

// The address rules: one "@", a local part of 1 to 64 characters (letters,
// digits and !#$%&'*+/=?^_`{|}~- in dot-separated runs), a domain of
// dot-separated labels (letters, digits, inner hyphens; 1 to 63 each) with at
// least two labels and a last label of letters only; 254 characters at most.
bool IsValidEmail(const std::string& address);
// The game's own rule for a new password: 6 to 20 ASCII letters and digits.
bool IsValidNewPassword(const std::string& password);
// A record must be one JSON object within the limits; "" when fine, else why not.
std::string CheckRecordShape(const std::string& body, int maxValues, int maxDepth);

}  // namespace orb::cloud
