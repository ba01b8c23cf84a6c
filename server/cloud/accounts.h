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
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "cloud/router.h"

namespace orb::cloud {

namespace db {
class Database;
}
class Mailer;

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
  using Now = std::function<int64_t()>;  // seconds since 1970
  using LogSink = std::function<void(const std::string&)>;

  // The store, the mailer and the log must outlive the service.
  AccountService(db::Database& store, Mailer& mailer, AccountConfig config, Now now, LogSink log);

  void AddRoutes(Router& router);

  // Drops expired sessions, reset links and device keys, and old counters.
  void Sweep();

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
  // Seconds before the next sign-in may be tried (0: now). A valid device
  // key lifts the account-wide wait, never the pair's or the address's.
  int64_t SignInWait(const SlowDownKeys& keys, bool deviceKnown);
  void CountFailedSignIn(const SlowDownKeys& keys, const std::string& account);

  // The account of a valid bearer token, or "" (and the refusal is logged).
  std::string Authenticate(const Request& r, const char* what);
  // True while the key has had fewer than `limit` hits in the current window.
  bool Allow(const std::string& key, int limit, int64_t windowSeconds, int64_t* retryAfter);
  void Log(const std::string& line) const;
  void MaybeSweep();

  db::Database& store_;
  Mailer& mailer_;
  AccountConfig config_;
  Now now_;
  LogSink log_;
  std::string dummyHash_;  // verified against for unknown addresses, so timing says nothing
  std::atomic<unsigned> requests_{0};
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
