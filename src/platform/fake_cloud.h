#pragma once
// The CloudService test double: accounts, one session and the records kept
// in memory with the real service's rules (an e-mail address with a dot in
// its domain, new passwords of 6 to 20 ASCII letters and digits, records that
// are one JSON object, a patch that keeps the fields in their places, a
// revision for every record, writes and patches refused unless they name the
// stored one, the restore count lowered only by one, the last ten backups
// kept, device keys given at sign-in). Calls complete in Poll(), after one
// Poll by default, like requests over the network; a test can hold them (a
// service that does not answer), script the next error, and read what was
// stored and which reset mails went out.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/cloud.h"

namespace orb::platform {

class FakeCloudService : public CloudService {
 public:
  static constexpr size_t kKept = 10;

  // Seeds an account; returns its user id.
  std::string AddAccount(const std::string& email, const std::string& password);
  bool HasAccount(const std::string& email) const;
  // The current record of an account ("" when none) and a way to plant one
  // (a backup as another device writes it, under a new revision).
  std::string Record(const std::string& userId) const;
  void SetRecord(const std::string& userId, const std::string& json);
  // The current record's revision ("" when none), and every kept backup, newest first.
  std::string Revision(const std::string& userId) const;
  struct Kept {
    std::string revision;
    int64_t updatedAt = 0;
    std::string body;
  };
  const std::vector<Kept>& History(const std::string& userId) const;
  // The time the next write is stamped with (seconds since 1970 UTC); each
  // write moves it on by a second.
  void SetTime(int64_t unixSeconds) { clock_ = unixSeconds; }
  // Addresses a reset mail was sent to, in order.
  const std::vector<std::string>& resetMails() const { return resetMails_; }
  // The names of the calls made ("SignIn", "WriteRecord", ...), in order.
  const std::vector<std::string>& calls() const { return calls_; }
  // The device key each sign-in presented ("" for none), in order.
  const std::vector<std::string>& presentedDeviceKeys() const { return presentedKeys_; }

  // The next call fails with this error and changes nothing.
  void FailNext(CloudError error, double retryAfterSeconds = 0);
  // Runs once, just before the next call that reaches the records takes
  // effect: another device acting between this one's request and its answer.
  void BeforeNextRecordCall(std::function<void()> meddle) { meddle_ = std::move(meddle); }
  // Polls a call waits before completing: 1 = the next Poll(). 0 or less holds
  // every new call until Release().
  void SetPollsToComplete(int polls) { pollsToComplete_ = polls; }
  // Completes every held call at the next Poll().
  void Release();
  int Pending() const { return static_cast<int>(pending_.size()); }

  void SignUp(const std::string& email, const std::string& password, Done done) override;
  void SignIn(const std::string& email, const std::string& password, const std::string& deviceKey,
              Done done) override;
  void SignOut(Done done) override;
  void RequestPasswordReset(const std::string& email, const std::string& lang, Done done) override;
  void DeleteAccount(const std::string& password, Done done) override;
  void ReadRecord(RecordDone done) override;
  void WriteRecord(const std::string& recordJson, const RecordPrecondition& expected, Done done) override;
  void PatchRecord(const std::string& fieldsJson, const std::string& revision, Done done) override;
  void ListRevisions(RevisionsDone done) override;
  void ReadRevision(const std::string& revision, RecordDone done) override;
  void PatchRevision(const std::string& revision, const std::string& fieldsJson, Done done) override;
  bool signedIn() const override { return !userId_.empty(); }
  const std::string& userId() const override { return userId_; }
  const std::string& deviceKey() const override { return deviceKey_; }
  void Poll() override;

 private:
  struct Account {
    std::string password, id;
    std::set<std::string> deviceKeys;
  };
  struct PendingCall {
    std::function<void()> complete;  // applies the call's effect and calls back
    int pollsLeft;
  };
  void Queue(const char* name, std::function<CloudResult()> apply, std::function<void(const CloudResult&)> done);
  void Meddle();
  // A new backup on top of the history, the oldest beyond ten dropped; its revision.
  std::string Push(const std::string& userId, const std::string& body);
  CloudResult Patch(Kept& entry, const std::string& userId, const std::string& fieldsJson);

  std::map<std::string, Account> accounts_;  // by lower-cased address
  std::map<std::string, std::vector<Kept>> history_;  // by user id, newest first
  std::map<std::string, int> lastRevision_;  // by user id
  std::string userId_, deviceKey_;
  std::vector<std::string> resetMails_, calls_, presentedKeys_;
  std::deque<PendingCall> pending_;
  std::function<void()> meddle_;
  int pollsToComplete_ = 1;
  bool failNext_ = false;
  CloudResult nextFailure_;
  int nextId_ = 1;
  int nextKey_ = 1;
  int64_t clock_ = 1790000000;
};

}  // namespace orb::platform
