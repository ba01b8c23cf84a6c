#pragma once
// A scripted HttpClient for scene tests and headless runs: answers come from a
// table keyed by URL, or from a handler function, and complete inside Poll()
// like real ones (after one Poll by default, or after a set number). A URL
// with no answer fails with a message that names it, so a missing script line
// shows up instead of passing quietly.
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/http.h"

namespace orb::platform {

class FakeHttpClient : public HttpClient {
 public:
  using Handler = std::function<HttpResult(const std::string& url)>;

  using RequestHandler = std::function<HttpResult(const HttpRequest& request)>;

  struct Call {
    std::string url;
    double timeoutSeconds = 0;
    std::string method = "GET";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
  };

  // Answer shapes.
  static HttpResult Ok(std::string body, long status = 200);
  static HttpResult Status(long status, std::string body = {});
  static HttpResult Fail(std::string error);  // no answer (refused, timed out)

  // The answer for url from now on.
  void SetAnswer(const std::string& url, HttpResult answer);
  // Answers used once each, in order, before the standing answer of url.
  void QueueAnswer(const std::string& url, HttpResult answer);
  // Asked for URLs without a table entry.
  void SetHandler(Handler handler);
  // Asked first for every request, with its method, headers and body; a
  // result with status 0 and no error falls through to the table.
  void SetRequestHandler(RequestHandler handler);
  // Polls a request waits before completing: 1 = the next Poll(). 0 or less
  // keeps new requests waiting until Release() or a larger value is set.
  void SetPollsToComplete(int polls);
  // Completes every waiting request at the next Poll().
  void Release();

  void Get(const std::string& url, double timeoutSeconds, Callback done) override;
  void Send(const HttpRequest& request, Callback done) override;
  void Poll() override;
  int Pending() const override { return static_cast<int>(pending_.size()); }

  const std::vector<Call>& calls() const { return calls_; }
  int CallCount(const std::string& url) const;

 private:
  struct PendingCall {
    HttpRequest request;
    std::string url;
    Callback done;
    int pollsLeft;  // <= 0: held
  };
  HttpResult AnswerFor(const HttpRequest& request);

  std::map<std::string, HttpResult> answers_;
  std::map<std::string, std::deque<HttpResult>> queued_;
  Handler handler_;
  RequestHandler requestHandler_;
  int pollsToComplete_ = 1;
  std::deque<PendingCall> pending_;
  std::vector<Call> calls_;
};

}  // namespace orb::platform
