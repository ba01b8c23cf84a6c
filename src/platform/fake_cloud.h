#pragma once
// The CloudService test double: accounts, one session and the records kept
// in memory with the real service's rules (an e-mail address with a dot in
// its domain, new passwords of 6 to 20 ASCII letters and digits, records that
// are one JSON object, a patch that keeps the fields in their places). Calls
// complete in Poll(), after one Poll by default, like requests over the
// network; a test can hold them (a service that does not answer), script the
// next error, and read what was stored and which reset mails went out.
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/cloud.h"

namespace orb::platform {

class FakeCloudService : public CloudService {
 public:
  // Seeds an account; returns its user id.
  std::string AddAccount(const std::string& email, const std::string& password);
  // The record of an account ("" when none) and a way to plant one.
  std::string Record(const std::string& userId) const;
  void SetRecord(const std::string& userId, const std::string& json);
  // Addresses a reset mail was sent to, in order.
  const std::vector<std::string>& resetMails() const { return resetMails_; }
  // The names of the calls made ("SignIn", "WriteRecord", ...), in order.
  const std::vector<std::string>& calls() const { return calls_; }

  // The next call fails with this error and changes nothing.
  void FailNext(CloudError error, double retryAfterSeconds = 0);
  // Polls a call waits before completing: 1 = the next Poll(). 0 or less holds
  // every new call until Release().
  void SetPollsToComplete(int polls) { pollsToComplete_ = polls; }
  // Completes every held call at the next Poll().
  void Release();
  int Pending() const { return static_cast<int>(pending_.size()); }

  void SignUp(const std::string& email, const std::string& password, Done done) override;
  void SignIn(const std::string& email, const std::string& password, Done done) override;
  void SignOut(Done done) override;
  void RequestPasswordReset(const std::string& email, const std::string& lang, Done done) override;
  void ReadRecord(RecordDone done) override;
  void WriteRecord(const std::string& recordJson, Done done) override;
  void PatchRecord(const std::string& fieldsJson, Done done) override;
  bool signedIn() const override { return !userId_.empty(); }
  const std::string& userId() const override { return userId_; }
  void Poll() override;

 private:
  struct Account {
    std::string password, id;
  };
  struct PendingCall {
    std::function<void()> complete;  // applies the call's effect and calls back
    int pollsLeft;
  };
  void Queue(const char* name, std::function<CloudResult()> apply, std::function<void(const CloudResult&)> done);

  std::map<std::string, Account> accounts_;  // by lower-cased address
  std::map<std::string, std::string> records_;
  std::string userId_;
  std::vector<std::string> resetMails_, calls_;
  std::deque<PendingCall> pending_;
  int pollsToComplete_ = 1;
  bool failNext_ = false;
  CloudResult nextFailure_;
  int nextId_ = 1;
};

}  // namespace orb::platform
