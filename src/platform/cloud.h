#pragma once
// The cloud account and backup service as the game sees it: sign up, sign in,
// sign out, ask for a password-reset mail, delete the account, and read,
// replace or patch the signed-in account's own backup record and the older
// backups the service keeps of it. The real implementation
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
// - Nothing here throws, and no result carries a password, a token or a
//   device key.
// - Which CloudError means which result word is the connector's choice. What
//   the errors mean:
//     kWrongCredentials  sign-in refused: unknown address or wrong password;
//                        for DeleteAccount, the password given is wrong
//     kAccountExists     sign-up refused: the address has an account
//     kNoSuchAccount     reset refused: no account has the address
//     kInvalidInput      refused as given: not an e-mail address, a password
//                        outside 6 to 20 ASCII letters and digits (sign-up),
//                        a record that is not one JSON object, or too large,
//                        a write that names no revision, a restore count
//                        that is not the stored one lowered by one
//     kNotSignedIn       a record call without a live session (never signed
//                        in, signed out, or the session expired: sign in again)
//     kNoRecord          the account has no backup yet (read), or no backup
//                        of the revision named
//     kConflict          the stored record is not the revision the call
//                        named (or, for a first backup, there is one already):
//                        another device wrote meanwhile. Nothing changed;
//                        `revision` says the stored one's when known
//     kSlowedDown        too many attempts; retryAfterSeconds says how long
//     kUnreachable       no answer: no network, refused, timed out, TLS
//     kServiceError      the service failed (5xx) or answered something that
//                        is not its API
//   The service's own refusals (the first eight) fit "fault"; a request the
//   service never answered fits "cancel" for the account calls and "fault"
//   for the record calls, which have no "cancel". A record that reads back
//   fine here may still be wrong for the game (fields missing or of the wrong
//   type): checking it is the connector's job, and such a read restores
//   nothing.
// - Revisions: every stored record (the current one and each older one) has
//   an opaque revision text the service makes. A read answers it; a write or
//   a patch names the one it expects to change and is refused with kConflict
//   when the stored record is another, so a device that read an older record
//   never overwrites a newer one unknowingly. Revisions are short runs of
//   letters, digits and ". _ ~ -"; an answer with any other is not the
//   service's (kServiceError).
// - The timeout (HttpCloudService's constructor, 20 s by default) is longer
//   than the screens' waiting routines on purpose: a service that does not
//   answer in time leaves the result word empty, as the screens expect.
// - The record travels as JSON text and comes back byte for byte as written,
//   so the field order the connector writes is the order it reads.
// - Password lengths are the screens' business (the create panel counts
//   UTF-16 code units); the service checks its own rule again on sign-up.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orb::platform {

enum class CloudError {
  kNone,
  kWrongCredentials,
  kAccountExists,
  kNoSuchAccount,
  kInvalidInput,
  kNotSignedIn,
  kNoRecord,
  kConflict,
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
  // The revision of the record read or written; with kConflict, the stored
  // record's when the service said it ("" when none or not known).
  std::string revision;
  std::string detail;            // for the diagnostic log only; never shown to the player
  bool ok() const { return error == CloudError::kNone; }
};

// What a backup expects to replace.
struct RecordPrecondition {
  enum class Kind {
    kRevision,  // the stored record has `revision`
    kNoRecord,  // the account has no record yet
    kNone,      // nothing: what a game from before revisions sent; the service refuses it
  };
  Kind kind = Kind::kNone;
  std::string revision;
  static RecordPrecondition Revision(std::string rev) { return {Kind::kRevision, std::move(rev)}; }
  static RecordPrecondition NoRecord() { return {Kind::kNoRecord, {}}; }
};

// One backup the service keeps, as its list sums it up from the stored record.
struct RevisionSummary {
  std::string revision;
  int64_t updatedAt = 0;        // when it was written, seconds since 1970 UTC
  std::string backupTimeStamp;  // the record's "backupTimeStamp" ("" when none)
  int64_t score = 0;            // its "SCORE" (0 when none or not a whole number)
  std::string bestCharaId;      // roster ID of its first strictly highest level above 0 ("" when none)
  int32_t bestLevel = 0;
  int32_t backupCount = 0;      // restores it still allows
};

struct RevisionList {
  std::string current;                     // the current record's revision, "" when the account has none
  std::vector<RevisionSummary> revisions;  // newest first, the current one first
};

class CloudService {
 public:
  using Done = std::function<void(const CloudResult&)>;
  // recordJson is the record as stored (a JSON object's text) when ok().
  using RecordDone = std::function<void(const CloudResult&, const std::string& recordJson)>;
  using RevisionsDone = std::function<void(const CloudResult&, const RevisionList&)>;

  virtual ~CloudService() = default;

  // Creates an account; it does not sign in.
  virtual void SignUp(const std::string& email, const std::string& password, Done done) = 0;
  // On success the account is the signed-in one until SignOut, the next
  // successful SignIn, the session's end or DeleteAccount. `deviceKey` is the
  // key this device was given at an earlier sign-in to the same account (""
  // when none): a device the service knows keeps a way in while strangers'
  // guesses slow the account down. The service's key for this device is
  // deviceKey() afterwards.
  virtual void SignIn(const std::string& email, const std::string& password, const std::string& deviceKey,
                      Done done) = 0;
  // Forgets the session here at once and ends it at the service.
  virtual void SignOut(Done done) = 0;
  // lang: "en", "ja" or "zh", the language of the mail and of its page.
  virtual void RequestPasswordReset(const std::string& email, const std::string& lang, Done done) = 0;

  // Removes the signed-in account with its sessions, its record and every
  // older backup; `password` is asked again. Signed out afterwards.
  virtual void DeleteAccount(const std::string& password, Done done) = 0;

  // The current record, with its revision in the result.
  virtual void ReadRecord(RecordDone done) = 0;
  // Replaces the whole record with recordJson (one JSON object), when the
  // stored one is what `expected` says; the new revision in the result. The
  // replaced record stays among the older backups.
  virtual void WriteRecord(const std::string& recordJson, const RecordPrecondition& expected, Done done) = 0;
  // Changes only the fields in fieldsJson (one JSON object; a null removes a
  // field), in their places, when the current record has `revision`
  // (kConflict when another one has it, or none). The service lowers
  // "backupCount" only by one from above 0. The new revision in the result.
  virtual void PatchRecord(const std::string& fieldsJson, const std::string& revision, Done done) = 0;

  // The backups the service keeps (the current one and the older ones), newest first.
  virtual void ListRevisions(RevisionsDone done) = 0;
  // One of them, by revision; kNoRecord when the account has none of that revision.
  virtual void ReadRevision(const std::string& revision, RecordDone done) = 0;
  // Patches one of them in place (its restore count), as PatchRecord does the
  // current one; nothing else in the cloud changes. Its new revision in the result.
  virtual void PatchRevision(const std::string& revision, const std::string& fieldsJson, Done done) = 0;

  virtual bool signedIn() const = 0;
  // The signed-in account's user id (the record's key), "" when signed out.
  virtual const std::string& userId() const = 0;
  // The key the service gave this device at the last successful sign-in,
  // "" when none. A secret of the device: never logged, never shown.
  virtual const std::string& deviceKey() const = 0;

  // Delivers completions that need no network; called each frame.
  virtual void Poll() = 0;
};

}  // namespace orb::platform
