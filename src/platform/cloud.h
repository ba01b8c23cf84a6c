#pragma once
// The cloud account and backup service as the game sees it: sign up, sign in,
// sign out, ask for a password-reset mail, and read, replace or patch the
// signed-in account's own backup record. The real implementation
// (HttpCloudService) speaks the JSON API of orbshrine-cloud
// (docs/cloud-api.md) over the HttpClient; FakeCloudService is the test
// double, with the same rules kept in memory. It sits in
// GameServices::cloud.
//
// For the one who builds CloudConnector and the account, backup and restore
// screens on top of this:
//
// - Every call returns at once. Its `done` runs later, on the main thread,
//   inside the frame's network poll (HttpClient::Poll for the real one,
//   CloudService::Poll for everything, both called by the front end before
//   each frame). Never inside the call itself, never on another thread, so
//   a connector may store what it gets and then publish its result word
//   with no lock; it should store everything before publishing.
// - Exactly one `done` per call, unless the service object is destroyed
//   first (then none). Calls may overlap; each gets its own answer.
// - Nothing here throws, and no result carries a password or a token.
// - Which CloudError means which result word is the connector's choice. What
//   the errors mean:
//     kWrongCredentials  sign-in refused: unknown address or wrong password
//     kAccountExists     sign-up refused: the address has an account
//     kNoSuchAccount     reset refused: no account has the address
//     kInvalidInput      refused as given: not an e-mail address, a password
//                        outside 6 to 20 ASCII letters and digits (sign-up),
//                        a record that is not one JSON object, or too large
//     kNotSignedIn       a record call without a live session (never signed
//                        in, signed out, or the session expired: sign in again)
//     kNoRecord          the account has no backup yet (read and patch)
//     kSlowedDown        too many attempts; retryAfterSeconds says how long
//     kUnreachable       no answer: no network, refused, timed out, TLS
//     kServiceError      the service failed (5xx) or answered something that
//                        is not its API
//   The service's own refusals (the first seven) fit "fault"; a request the
//   service never answered fits "cancel" for the account calls and "fault"
//   for the record calls, which have no "cancel". A record that reads back
//   fine here may still be wrong for the game (fields missing or of the wrong
//   type): checking it is the connector's job, and such a read restores
//   nothing.
// - The timeout (HttpCloudService's constructor, 20 s by default) is longer
//   than the screens' waiting routines on purpose: a service that does not
//   answer in time leaves the result word empty, as the screens expect.
// - The record travels as JSON text and comes back byte for byte as written,
//   so the field order the connector writes is the order it reads.
// - Password lengths are the screens' business (the create panel counts
//   UTF-16 code units); the service checks its own rule again on sign-up.
#include <functional>
#include <string>

namespace orb::platform {

enum class CloudError {
  kNone,
  kWrongCredentials,
  kAccountExists,
  kNoSuchAccount,
  kInvalidInput,
  kNotSignedIn,
  kNoRecord,
  kSlowedDown,
  kUnreachable,
  kServiceError,
};

// A short English name of the error, for log lines ("wrong credentials").
const char* CloudErrorName(CloudError error);

struct CloudResult {
  CloudError error = CloudError::kNone;
  int httpStatus = 0;            // 0 when no answer came (or for the fake)
  double retryAfterSeconds = 0;  // with kSlowedDown
  std::string detail;            // for the diagnostic log only; never shown to the player
  bool ok() const { return error == CloudError::kNone; }
};

class CloudService {
 public:
  using Done = std::function<void(const CloudResult&)>;
  // recordJson is the record as stored (a JSON object's text) when ok().
  using RecordDone = std::function<void(const CloudResult&, const std::string& recordJson)>;

  virtual ~CloudService() = default;

  // Creates an account; it does not sign in.
  virtual void SignUp(const std::string& email, const std::string& password, Done done) = 0;
  // On success the account is the signed-in one until SignOut, the next
  // successful SignIn, or the session's end.
  virtual void SignIn(const std::string& email, const std::string& password, Done done) = 0;
  // Forgets the session here at once and ends it at the service.
  virtual void SignOut(Done done) = 0;
  // lang: "en", "ja" or "zh", the language of the mail and of its page.
  virtual void RequestPasswordReset(const std::string& email, const std::string& lang, Done done) = 0;

  virtual void ReadRecord(RecordDone done) = 0;
  // Replaces the whole record with recordJson (one JSON object).
  virtual void WriteRecord(const std::string& recordJson, Done done) = 0;
  // Changes only the fields in fieldsJson (one JSON object; a null removes a
  // field), in their places; kNoRecord when there is no record.
  virtual void PatchRecord(const std::string& fieldsJson, Done done) = 0;

  virtual bool signedIn() const = 0;
  // The signed-in account's user id (the record's key), "" when signed out.
  virtual const std::string& userId() const = 0;

  // Delivers completions that need no network; called each frame.
  virtual void Poll() = 0;
};

}  // namespace orb::platform
