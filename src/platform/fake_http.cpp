/*
 * Plays the HTTP side from a script. Send notes each request in the call log and puts it in a
 * waiting line with a countdown; Poll counts down and completes what has come due. The answer is
 * chosen only then, in AnswerFor: the request handler first, then a one-time answer for the URL,
 * its standing answer, the URL handler, and last a failure naming the URL.
 */
#include "platform/fake_http.h"

#include <utility>

namespace orb::platform {

HttpResult FakeHttpClient::Ok(std::string body, long status) {
  HttpResult r;
  r.ok = status >= 200 && status < 300;
  r.status = status;
  r.body = std::move(body);
  if (!r.ok) r.error = "HTTP status " + std::to_string(status);
  return r;
}

HttpResult FakeHttpClient::Status(long status, std::string body) { return Ok(std::move(body), status); }

HttpResult FakeHttpClient::Fail(std::string error) {
  // Status stays 0 and ok stays false, the shape of a request that got no answer.
  HttpResult r;
  r.error = std::move(error);
  return r;
}

void FakeHttpClient::SetAnswer(const std::string& url, HttpResult answer) { answers_[url] = std::move(answer); }

void FakeHttpClient::QueueAnswer(const std::string& url, HttpResult answer) {
  queued_[url].push_back(std::move(answer));
}

void FakeHttpClient::SetHandler(Handler handler) { handler_ = std::move(handler); }

void FakeHttpClient::SetPollsToComplete(int polls) { pollsToComplete_ = polls; }

void FakeHttpClient::Release() {
  // Held requests stand at 0 or less, where Poll does not count; 1 lets the next Poll finish them.
  // Requests sent later still take pollsToComplete_.
  for (PendingCall& p : pending_) p.pollsLeft = 1;
}

void FakeHttpClient::SetRequestHandler(RequestHandler handler) { requestHandler_ = std::move(handler); }

void FakeHttpClient::Get(const std::string& url, double timeoutSeconds, Callback done) {
  HttpRequest r;
  r.url = url;
  r.timeoutSeconds = timeoutSeconds;
  Send(r, std::move(done));
}

void FakeHttpClient::Send(const HttpRequest& request, Callback done) {
  calls_.push_back({request.url, request.timeoutSeconds, request.method, request.body, request.headers});
  pending_.push_back({request, request.url, std::move(done), pollsToComplete_});
}

HttpResult FakeHttpClient::AnswerFor(const HttpRequest& request) {
  const std::string& url = request.url;
  if (requestHandler_) {
    HttpResult r = requestHandler_(request);
    if (r.status != 0 || !r.error.empty()) return r;
  }
  // A used-up queue stays in the map, so the test for empty lets the standing answer take over.
  if (auto q = queued_.find(url); q != queued_.end() && !q->second.empty()) {
    HttpResult r = std::move(q->second.front());
    q->second.pop_front();
    return r;
  }
  if (auto a = answers_.find(url); a != answers_.end()) return a->second;
  if (handler_) return handler_(url);
  return Fail("FakeHttpClient: no answer scripted for " + url);
}

void FakeHttpClient::Poll() {
  // Take the due requests out first; callbacks may issue new ones, which wait
  // for a later Poll like real requests do.
  std::vector<PendingCall> due;
  for (auto it = pending_.begin(); it != pending_.end();) {
    // With a countdown of 2, the first Poll leaves 1 and the second reaches 0 and completes the
    // request.
    if (it->pollsLeft > 0 && --it->pollsLeft == 0) {
      due.push_back(std::move(*it));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  for (PendingCall& p : due) {
    // The answer is chosen at completion, so a test can change the script
    // while a request is in flight.
    const HttpResult r = AnswerFor(p.request);
    if (p.done) p.done(r);
  }
}

int FakeHttpClient::CallCount(const std::string& url) const {
  int n = 0;
  for (const Call& c : calls_) n += c.url == url;
  return n;
}

}  // namespace orb::platform
