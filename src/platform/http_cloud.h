#pragma once
// The real CloudService: orbshrine-cloud's JSON API (docs/cloud-api.md) over
// the game's HttpClient, so requests run on libcurl's multi interface and
// complete in the frame's network poll. The session token lives in memory
// only, for this run of the game; the device key it was given is the
// connector's to keep.
#include <memory>
#include <string>

#include "platform/cloud.h"

namespace orb::platform {

class HttpClient;

class HttpCloudService : public CloudService {
 public:
  // baseUrl: where the service answers (the setting "cloud_address"), with or
  // without a trailing slash. The client must outlive this object; answers
  // that arrive after it is gone are dropped.
  HttpCloudService(HttpClient& http, std::string baseUrl, double timeoutSeconds = 20);
  ~HttpCloudService() override;
  HttpCloudService(const HttpCloudService&) = delete;
  HttpCloudService& operator=(const HttpCloudService&) = delete;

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
  bool signedIn() const override;
  const std::string& userId() const override;
  const std::string& deviceKey() const override;
  void Poll() override;
  // Completions that need no request wait for the next Poll.
  bool HasLocalResults() const;

  struct State;

 private:
  // The GET and PATCH of one record, the current one or an older one.
  void Read(const std::string& path, RecordDone done);
  void Patch(const std::string& path, const std::string& fieldsJson, const std::string& revision, Done done);

  HttpClient& http_;
  std::string base_;
  double timeout_;
  std::shared_ptr<State> state_;
};

}  // namespace orb::platform
