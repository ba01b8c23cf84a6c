/*
 * Runs account and record calls against in-memory maps and answers them from Poll(). Each service
 * method wraps its checks and effect in a function for Queue(), which logs the call's name and
 * attaches any scripted failure; Poll() counts waiting calls down and completes those that reach
 * zero, effect first, then callback. The checks therefore see the accounts, records and session as
 * they stand at completion. SignIn sets the user id under which the record calls find their data.
 */
#include "platform/fake_cloud.h"

#include <cctype>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

namespace orb::platform {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool PlausibleEmail(const std::string& a) {
  const auto at = a.find('@');
  if (at == 0 || at == std::string::npos || a.find('@', at + 1) != std::string::npos) return false;
  const auto dot = a.find('.', at);
  if (dot == std::string::npos || dot == at + 1 || dot + 1 >= a.size() || a.back() == '.') return false;
  // The unsigned cast keeps bytes above 127 from turning negative, so only spaces and control
  // characters are rejected here.
  for (char c : a)
    if (static_cast<unsigned char>(c) <= ' ') return false;
  return true;
}

// Applied by SignUp alone; AddAccount can seed a password outside these limits, and SignIn only
// compares for equality.
bool NewPasswordOk(const std::string& pw) {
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

bool IsObject(const std::string& text) { return nlohmann::json::parse(text, nullptr, false).is_object(); }

}  // namespace

// Ids run fake1, fake2 and so on. Seeding an address again, in any letter case, replaces its
// password and id, while a record stays under the old id.
std::string FakeCloudService::AddAccount(const std::string& email, const std::string& password) {
  const std::string id = "fake" + std::to_string(nextId_++);
  accounts_[Lower(email)] = {password, id};
  return id;
}

std::string FakeCloudService::Record(const std::string& userId) const {
  auto it = records_.find(userId);
  return it == records_.end() ? "" : it->second;
}

void FakeCloudService::SetRecord(const std::string& userId, const std::string& json) { records_[userId] = json; }

void FakeCloudService::FailNext(CloudError error, double retryAfterSeconds) {
  failNext_ = true;
  nextFailure_ = Fail(error, "scripted failure");
  nextFailure_.retryAfterSeconds = retryAfterSeconds;
}

// Only calls already waiting are released; while the poll count is 0 or less, later calls are held
// again.
void FakeCloudService::Release() {
  for (PendingCall& p : pending_) p.pollsLeft = 1;
}

void FakeCloudService::Queue(const char* name, std::function<CloudResult()> apply,
                             std::function<void(const CloudResult&)> done) {
  calls_.push_back(name);
  // A scripted failure belongs to the call that was made next, whenever it completes.
  const bool fail = failNext_;
  const CloudResult failure = nextFailure_;
  failNext_ = false;
  pending_.push_back({[fail, failure, apply = std::move(apply), done = std::move(done)] {
                        // A scripted failure skips apply() altogether, which is what keeps the
                        // stored data unchanged.
                        done(fail ? failure : apply());
                      },
                      pollsToComplete_});
}

void FakeCloudService::Poll() {
  std::vector<PendingCall> due;
  for (auto it = pending_.begin(); it != pending_.end();) {
    // Held calls stay at 0 or below because the first test stops the countdown. A count of 2
    // becomes 1 on the first Poll() and completes on the second.
    if (it->pollsLeft > 0 && --it->pollsLeft == 0) {
      due.push_back(std::move(*it));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  // Runs after the walk over pending_, since a callback may queue another call and so change that
  // container.
  for (PendingCall& p : due) p.complete();
}

// Creates the account without signing in; the session stays as it was.
void FakeCloudService::SignUp(const std::string& email, const std::string& password, Done done) {
  Queue("SignUp", [this, email, password] {
    if (!PlausibleEmail(email) || !NewPasswordOk(password)) return Fail(CloudError::kInvalidInput, "rules");
    if (accounts_.count(Lower(email))) return Fail(CloudError::kAccountExists, "exists");
    AddAccount(email, password);
    return CloudResult{};
  }, std::move(done));
}

void FakeCloudService::SignIn(const std::string& email, const std::string& password, Done done) {
  Queue("SignIn", [this, email, password] {
    auto it = accounts_.find(Lower(email));
    if (it == accounts_.end() || it->second.password != password)
      return Fail(CloudError::kWrongCredentials, "wrong");
    userId_ = it->second.id;
    return CloudResult{};
  }, std::move(done));
}

void FakeCloudService::SignOut(Done done) {
  // The session ends at the call itself, so record calls still waiting will find no user unless a
  // sign-in completes first.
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

void FakeCloudService::ReadRecord(RecordDone done) {
  // CloudResult is returned without the record text, so this shared string carries it from the
  // effect to the callback.
  auto text = std::make_shared<std::string>();
  Queue("ReadRecord", [this, text] {
    if (userId_.empty()) return Fail(CloudError::kNotSignedIn, "sign in first");
    auto it = records_.find(userId_);
    if (it == records_.end()) return Fail(CloudError::kNoRecord, "none");
    if (!IsObject(it->second)) return Fail(CloudError::kServiceError, "not an object");
    *text = it->second;
    return CloudResult{};
  }, [text, done = std::move(done)](const CloudResult& r) { done(r, r.ok() ? *text : std::string()); });
}

void FakeCloudService::WriteRecord(const std::string& recordJson, Done done) {
  Queue("WriteRecord", [this, recordJson] {
    if (userId_.empty()) return Fail(CloudError::kNotSignedIn, "sign in first");
    if (!IsObject(recordJson)) return Fail(CloudError::kInvalidInput, "not an object");
    records_[userId_] = recordJson;
    return CloudResult{};
  }, std::move(done));
}

void FakeCloudService::PatchRecord(const std::string& fieldsJson, Done done) {
  Queue("PatchRecord", [this, fieldsJson] {
    if (userId_.empty()) return Fail(CloudError::kNotSignedIn, "sign in first");
    const auto patch = nlohmann::ordered_json::parse(fieldsJson, nullptr, false);
    if (!patch.is_object()) return Fail(CloudError::kInvalidInput, "not an object");
    auto it = records_.find(userId_);
    if (it == records_.end()) return Fail(CloudError::kNoRecord, "none");
    auto record = nlohmann::ordered_json::parse(it->second, nullptr, false);
    if (!record.is_object()) return Fail(CloudError::kInvalidInput, "stored record is not an object");
    // A merge patch overwrites or adds fields, and null removes one: {"a":1,"b":2} patched with
    // {"b":null,"c":3} gives {"a":1,"c":3}. ordered_json keeps the remaining fields in their
    // order.
    record.merge_patch(patch);
    it->second = record.dump();
    return CloudResult{};
  }, std::move(done));
}

}  // namespace orb::platform
