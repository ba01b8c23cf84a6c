/*
 * Plays an account and backup service from memory. Each request puts its work and its callback in
 * one queue, and Poll() runs them when their count of polls is used up, so a request is judged by
 * the state at completion, not at the time of the call. Signing in sets the user id that the
 * record calls depend on. Each user's backups are a list with the newest first, and the revision
 * named by the caller decides whether a write or patch goes through or meets a conflict.
 */
#include "platform/fake_cloud.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

namespace orb::platform {
namespace {

using ordered_json = nlohmann::ordered_json;

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes above 127 may be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool PlausibleEmail(const std::string& a) {
  const auto at = a.find('@');
  if (at == 0 || at == std::string::npos || a.find('@', at + 1) != std::string::npos) return false;
  const auto dot = a.find('.', at);
  if (dot == std::string::npos || dot == at + 1 || dot + 1 >= a.size() || a.back() == '.') return false;
  for (char c : a)
    if (static_cast<unsigned char>(c) <= ' ') return false;
  return true;
}

bool NewPasswordOk(const std::string& pw) {
  // Six to twenty characters, ASCII letters and digits in the default C locale; only SignUp()
  // applies this, so AddAccount() can store a password outside the rule.
  if (pw.size() < 6 || pw.size() > 20) return false;
  for (char c : pw)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

CloudResult Fail(CloudError e, std::string detail) {
  CloudResult r;
  r.error = e;
  r.detail = std::move(detail);
  return r;
}

CloudResult Answer(std::string revision) {
  CloudResult r;
  r.revision = std::move(revision);
  return r;
}

// Exceptions are switched off in the parse: broken text yields a discarded value, which is not an
// object, so it answers false.
bool IsObject(const std::string& text) { return ordered_json::parse(text, nullptr, false).is_object(); }

// The list's summary of one stored body, by the service's rules.
RevisionSummary Summarize(const FakeCloudService::Kept& k) {
  RevisionSummary s;
  s.revision = k.revision;
  s.updatedAt = k.updatedAt;
  const ordered_json body = ordered_json::parse(k.body, nullptr, false);
  if (!body.is_object()) return s;
  // An unsigned number above INT64_MAX would not survive the conversion to a signed score, so it
  // is passed over and the score keeps its default.
  if (auto it = body.find("SCORE"); it != body.end() && it->is_number_integer() &&
                                       (!it->is_number_unsigned() || it->get<uint64_t>() <= INT64_MAX))
    s.score = it->get<int64_t>();
  if (auto it = body.find("backupTimeStamp"); it != body.end() && it->is_string()) s.backupTimeStamp = *it;
  if (auto it = body.find("backupCount"); it != body.end() && it->is_number_integer()) s.backupCount = it->get<int32_t>();
  for (const auto& [key, v] : body.items()) {
    if (key.rfind("LEVEL_", 0) != 0 || !v.is_number_integer()) continue;
    const int64_t level = v.get<int64_t>();
    // Strictly greater, so when two keys hold the same level the one earlier in the body wins;
    // ordered_json keeps that order.
    if (level > s.bestLevel) {
      s.bestLevel = static_cast<int32_t>(level);
      // Six is the length of "LEVEL_"; what follows it in the key is the id.
      s.bestCharaId = key.substr(6);
    }
  }
  return s;
}

}  // namespace

// Skips the sign-up rules and the queue, taking effect at once. Adding an email again, in any
// letter case, replaces the account and gives it a new id, so the history kept under the old id is
// no longer reached through that email.
std::string FakeCloudService::AddAccount(const std::string& email, const std::string& password) {
  const std::string id = "fake" + std::to_string(nextId_++);
  accounts_[Lower(email)] = {password, id, {}};
  return id;
}

bool FakeCloudService::HasAccount(const std::string& email) const { return accounts_.count(Lower(email)) > 0; }

std::string FakeCloudService::Record(const std::string& userId) const {
  auto it = history_.find(userId);
  return it == history_.end() || it->second.empty() ? "" : it->second.front().body;
}

std::string FakeCloudService::Revision(const std::string& userId) const {
  auto it = history_.find(userId);
  return it == history_.end() || it->second.empty() ? "" : it->second.front().revision;
}

const std::vector<FakeCloudService::Kept>& FakeCloudService::History(const std::string& userId) const {
  // The function returns a reference, so a user without backups needs an empty list that outlives
  // the call.
  static const std::vector<Kept> none;
  auto it = history_.find(userId);
  return it == history_.end() ? none : it->second;
}

// Needs no signed-in user and no precondition, and stores the text unchecked. Text that is not an
// object makes a later ReadRecord() answer kServiceError.
void FakeCloudService::SetRecord(const std::string& userId, const std::string& json) { Push(userId, json); }

std::string FakeCloudService::Push(const std::string& userId, const std::string& body) {
  std::vector<Kept>& h = history_[userId];
  // The counter is separate from the list, so a revision number is not handed out again after its
  // entry has been dropped or patched.
  const std::string rev = std::to_string(++lastRevision_[userId]);
  h.insert(h.begin(), Kept{rev, clock_++, body});
  // New entries go in at the front, so the cut removes the oldest.
  if (h.size() > kKept) h.resize(kKept);
  return rev;
}

// Holds one failure only: a second call before the next request replaces the first.
void FakeCloudService::FailNext(CloudError error, double retryAfterSeconds) {
  failNext_ = true;
  nextFailure_ = Fail(error, "scripted failure");
  nextFailure_.retryAfterSeconds = retryAfterSeconds;
}

void FakeCloudService::Release() {
  // One poll left means the next Poll() completes them, including calls queued with a count of 0,
  // which Poll() otherwise passes over for good.
  for (PendingCall& p : pending_) p.pollsLeft = 1;
}

// Runs the hook inside a record call, before that call looks at the state, so a test can change
// the record between a request and its answer. The hook is taken out before it runs, so it fires
// once and may install another.
void FakeCloudService::Meddle() {
  if (!meddle_) return;
  auto f = std::move(meddle_);
  meddle_ = nullptr;
  f();
}

void FakeCloudService::Queue(const char* name, std::function<CloudResult()> apply,
                             std::function<void(const CloudResult&)> done) {
  calls_.push_back(name);
  // A scripted failure belongs to the call that was made next, whenever it completes.
  const bool fail = failNext_;
  const CloudResult failure = nextFailure_;
  failNext_ = false;
  // On a scripted failure the work is not run at all, so the stored state stays as it was and a
  // waiting Meddle() hook is kept for a later call.
  pending_.push_back({[fail, failure, apply = std::move(apply), done = std::move(done)] {
                        done(fail ? failure : apply());
                      },
                      pollsToComplete_});
}

void FakeCloudService::Poll() {
  // Due calls are moved out before any of them runs, because a callback may queue new requests and
  // change the pending list. Such requests start counting at the next Poll(). With a count of 2,
  // the first Poll() lowers it to 1 and the second completes the call.
  std::vector<PendingCall> due;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->pollsLeft > 0 && --it->pollsLeft == 0) {
      due.push_back(std::move(*it));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  for (PendingCall& p : due) p.complete();
}

void FakeCloudService::SignUp(const std::string& email, const std::string& password, Done done) {
  Queue("SignUp", [this, email, password] {
    if (!PlausibleEmail(email) || !NewPasswordOk(password)) return Fail(CloudError::kInvalidInput, "rules");
    // Checked at completion, so of two queued sign-ups for one email the second fails. Success
    // creates the account but does not sign the user in.
    if (accounts_.count(Lower(email))) return Fail(CloudError::kAccountExists, "exists");
    AddAccount(email, password);
    return CloudResult{};
  }, std::move(done));
}

void FakeCloudService::SignIn(const std::string& email, const std::string& password, const std::string& deviceKey,
                              Done done) {
  // Recorded at the time of the call, so the key is listed even when the sign-in later fails.
  presentedKeys_.push_back(deviceKey);
  Queue("SignIn", [this, email, password, deviceKey] {
    auto it = accounts_.find(Lower(email));
    // An unknown email and a wrong password give the same error, and an earlier session stays in
    // place.
    if (it == accounts_.end() || it->second.password != password)
      return Fail(CloudError::kWrongCredentials, "wrong");
    userId_ = it->second.id;
    // A key the account knows is answered again; any other gets a new one.
    if (it->second.deviceKeys.count(deviceKey)) {
      deviceKey_ = deviceKey;
    } else {
      deviceKey_ = "fake-device-key-" + std::to_string(nextKey_++);
      // Pads the key to 43 characters: "fake-device-key-1" has 17, so 26 k's follow.
      deviceKey_.resize(43, 'k');
      it->second.deviceKeys.insert(deviceKey_);
    }
    return CloudResult{};
  }, std::move(done));
}

void FakeCloudService::SignOut(Done done) {
  // Takes effect at once rather than in Poll(): record calls still waiting will find nobody signed
  // in, and a scripted failure does not undo it.
  userId_.clear();
  Queue("SignOut", [] { return CloudResult{}; }, std::move(done));
}

void FakeCloudService::RequestPasswordReset(const std::string& email, const std::string&, Done done) {
  Queue("RequestPasswordReset", [this, email] {
    if (!PlausibleEmail(email)) return Fail(CloudError::kInvalidInput, "rules");
    if (!accounts_.count(Lower(email))) return Fail(CloudError::kNoSuchAccount, "none");
    resetMails_.push_back(Lower(email));
    return CloudResult{};
  }, std::move(done));
}

void FakeCloudService::DeleteAccount(const std::string& password, Done done) {
  Queue("DeleteAccount", [this, password] {
    if (userId_.empty()) return Fail(CloudError::kNotSignedIn, "sign in first");
    // Accounts are keyed by email while the session holds only the id, hence the search.
    for (auto it = accounts_.begin(); it != accounts_.end(); ++it) {
      if (it->second.id != userId_) continue;
      if (it->second.password != password) return Fail(CloudError::kWrongCredentials, "wrong password");
      accounts_.erase(it);
      // The history must go before userId_ is cleared, as that is its key.
      history_.erase(userId_);
      userId_.clear();
      deviceKey_.clear();
      return CloudResult{};
    }
    // The session's account is gone, for instance replaced through AddAccount(), so the session is
    // dropped as well.
    userId_.clear();
    return Fail(CloudError::kNotSignedIn, "no such account");
  }, std::move(done));
}

void FakeCloudService::ReadRecord(RecordDone done) {
  // The result carries no body, so the queued work leaves it in this shared string for the
  // callback wrapper. After a failure, scripted ones included, the caller gets an empty string.
  auto text = std::make_shared<std::string>();
  Queue("ReadRecord", [this, text] {
    Meddle();
    if (userId_.empty()) return Fail(CloudError::kNotSignedIn, "sign in first");
    const std::vector<Kept>& h = History(userId_);
    if (h.empty()) return Fail(CloudError::kNoRecord, "none");
    if (!IsObject(h.front().body)) return Fail(CloudError::kServiceError, "not an object");
    *text = h.front().body;
    return Answer(h.front().revision);
  }, [text, done = std::move(done)](const CloudResult& r) { done(r, r.ok() ? *text : std::string()); });
}

void FakeCloudService::WriteRecord(const std::string& recordJson, const RecordPrecondition& expected, Done done) {
  Queue("WriteRecord", [this, recordJson, expected] {
    Meddle();
    if (userId_.empty()) return Fail(CloudError::kNotSignedIn, "sign in first");
    if (!IsObject(recordJson)) return Fail(CloudError::kInvalidInput, "not an object");
    const std::string current = Revision(userId_);
    using K = RecordPrecondition::Kind;
    if (expected.kind == K::kNone) return Fail(CloudError::kInvalidInput, "no revision named (428)");
    // With "3" current, a write that expects "2" or no record is refused, nothing is stored, and
    // the answer carries "3" so that the caller learns what is there now.
    if ((expected.kind == K::kNoRecord && !current.empty()) ||
        (expected.kind == K::kRevision && expected.revision != current)) {
      CloudResult r = Fail(CloudError::kConflict, "the record has changed since it was read");
      r.revision = current;
      return r;
    }
    return Answer(Push(userId_, recordJson));
  }, std::move(done));
}

// Changes the entry in place: the history grows no longer, but the entry gets the user's next
// revision. If the newest is "5" and an older "3" is patched, that older one becomes "6", so age
// follows from the position in the list, not from the number.
CloudResult FakeCloudService::Patch(Kept& entry, const std::string& userId, const std::string& fieldsJson) {
  const auto patch = ordered_json::parse(fieldsJson, nullptr, false);
  if (!patch.is_object()) return Fail(CloudError::kInvalidInput, "not an object");
  auto record = ordered_json::parse(entry.body, nullptr, false);
  if (!record.is_object()) return Fail(CloudError::kInvalidInput, "stored record is not an object");
  if (auto it = patch.find("backupCount"); it != patch.end()) {
    const auto stored = record.find("backupCount");
    // A stored count of 3 may only become 2; a stored 0, or a record without the count, refuses
    // any patch that names it.
    const bool decrement = stored != record.end() && stored->is_number_integer() && stored->get<int64_t>() > 0 &&
                           it->is_number_integer() && it->get<int64_t>() == stored->get<int64_t>() - 1;
    if (!decrement) return Fail(CloudError::kInvalidInput, "not a decrement by one (409)");
  }
  // A JSON merge patch: fields not named stay, and a field set to null is removed.
  record.merge_patch(patch);
  entry.body = record.dump();
  entry.revision = std::to_string(++lastRevision_[userId]);
  return Answer(entry.revision);
}

void FakeCloudService::PatchRecord(const std::string& fieldsJson, const std::string& revision, Done done) {
  Queue("PatchRecord", [this, fieldsJson, revision] {
    Meddle();
    if (userId_.empty()) return Fail(CloudError::kNotSignedIn, "sign in first");
    if (revision.empty()) return Fail(CloudError::kInvalidInput, "no revision named (428)");
    auto it = history_.find(userId_);
    // No record has the revision named, as when another one holds it.
    if (it == history_.end() || it->second.empty())
      return Fail(CloudError::kConflict, "the record has changed since it was read");
    // Only the newest entry can be patched here; an older revision is answered as a conflict even
    // if it is still in the history.
    Kept& current = it->second.front();
    if (current.revision != revision) {
      CloudResult r = Fail(CloudError::kConflict, "the record has changed since it was read");
      r.revision = current.revision;
      return r;
    }
    return Patch(current, userId_, fieldsJson);
  }, std::move(done));
}

void FakeCloudService::ListRevisions(RevisionsDone done) {
  auto list = std::make_shared<RevisionList>();
  Queue("ListRevisions", [this, list] {
    Meddle();
    if (userId_.empty()) return Fail(CloudError::kNotSignedIn, "sign in first");
    const std::vector<Kept>& h = History(userId_);
    // A user without backups gets a successful answer with an empty list, where ReadRecord() would
    // report kNoRecord.
    list->current = h.empty() ? "" : h.front().revision;
    for (const Kept& k : h) list->revisions.push_back(Summarize(k));
    return CloudResult{};
  }, [list, done = std::move(done)](const CloudResult& r) { done(r, r.ok() ? *list : RevisionList{}); });
}

void FakeCloudService::ReadRevision(const std::string& revision, RecordDone done) {
  auto text = std::make_shared<std::string>();
  Queue("ReadRevision", [this, text, revision] {
    Meddle();
    if (userId_.empty()) return Fail(CloudError::kNotSignedIn, "sign in first");
    // A patched entry is found only under its new revision; the old name ends in kNoRecord.
    for (const Kept& k : History(userId_)) {
      if (k.revision != revision) continue;
      *text = k.body;
      return Answer(k.revision);
    }
    return Fail(CloudError::kNoRecord, "no such revision");
  }, [text, done = std::move(done)](const CloudResult& r) { done(r, r.ok() ? *text : std::string()); });
}

void FakeCloudService::PatchRevision(const std::string& revision, const std::string& fieldsJson, Done done) {
  Queue("PatchRevision", [this, revision, fieldsJson] {
    Meddle();
    if (userId_.empty()) return Fail(CloudError::kNotSignedIn, "sign in first");
    auto it = history_.find(userId_);
    if (it != history_.end()) {
      for (size_t i = 0; i < it->second.size(); ++i) {
        Kept& k = it->second[i];
        if (k.revision != revision) continue;
        // An older backup is history: only its restore count may go down.
        const auto patch = ordered_json::parse(fieldsJson, nullptr, false);
        // Index 0 is the newest backup and may take other fields too. Patch() still checks that
        // the count goes down by exactly one.
        if (i > 0 && (!patch.is_object() || patch.size() != 1 || !patch.contains("backupCount")))
          return Fail(CloudError::kInvalidInput, "an older backup can only have its restore count lowered");
        return Patch(k, userId_, fieldsJson);
      }
    }
    // A revision handed out before and gone now was changed or pushed out since it was read.
    const int asked = std::atoi(revision.c_str());
    // If 7 was the last number given out, a missing "4" is a conflict and "9" is no such revision.
    // Text that does not start with a number reads as 0 and also ends in kNoRecord.
    if (asked > 0 && asked <= lastRevision_[userId_])
      return Fail(CloudError::kConflict, "the backup has changed since it was read");
    return Fail(CloudError::kNoRecord, "no such revision");
  }, std::move(done));
}

}  // namespace orb::platform
