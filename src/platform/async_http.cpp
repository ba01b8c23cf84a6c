/*
 * Connects the callback interface of HttpClient to a transport that a subclass supplies. Send
 * gives each accepted request an id and parks its callback in inFlight_ before handing over to
 * Start; Complete turns the outcome into an HttpResult and moves the callback to ready_; Poll
 * empties ready_. Refused requests skip the transport and go straight to ready_, so their
 * callbacks also wait for Poll.
 */
#include "platform/async_http.h"

#include <algorithm>
#include <cmath>

namespace orb::platform {

namespace {

bool WebAddress(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

// Why the request must not go out; "" when it may. A page's fetch() also
// takes no header without a name, nor an address that is not the web's.
std::string Refusal(const HttpRequest& r) {
  if (std::string why = RequestRefusal(r); !why.empty()) return why;
  for (const auto& header : r.headers)
    if (header.first.empty()) return "a request header holds a line break";
  if (!WebAddress(r.url)) return "not an http:// or https:// address: " + r.url;
  return "";
}

}  // namespace

void AsyncHttpClient::Get(const std::string& url, double timeoutSeconds, Callback done) {
  HttpRequest r;
  r.url = url;
  r.timeoutSeconds = timeoutSeconds;
  Send(r, std::move(done));
}

void AsyncHttpClient::Send(const HttpRequest& request, Callback done) {
  if (std::string why = Refusal(request); !why.empty()) {
    HttpResult refused;
    refused.error = std::move(why);
    ready_.emplace_back(std::move(done), std::move(refused));
    return;
  }
  const int id = nextId_++;
  // Parked before Start, so the id is already known whenever the transport reports back.
  inFlight_.emplace(id, std::move(done));
  Start(id, request, std::max(1L, std::lround(request.timeoutSeconds * 1000)), maxBodyBytes_);
}

void AsyncHttpClient::Complete(int id, long status, std::string body, std::string error,
                               std::map<std::string, std::string> headers) {
  auto it = inFlight_.find(id);
  if (it == inFlight_.end()) return;
  HttpResult r;
  r.status = status;
  // Size is tested first, so an oversized 200 fails with neither body nor headers. A 404 within
  // the cap keeps both, with ok false and the error "HTTP status 404".
  if (body.size() > maxBodyBytes_) {
    r.error = "answer larger than " + std::to_string(maxBodyBytes_) + " bytes";
  } else if (!error.empty() || status == 0) {
    r.error = error.empty() ? "no answer" : std::move(error);
  } else {
    r.ok = status >= 200 && status < 300;
    r.body = std::move(body);
    r.headers = std::move(headers);
    if (!r.ok) r.error = "HTTP status " + std::to_string(status);
  }
  ready_.emplace_back(std::move(it->second), std::move(r));
  inFlight_.erase(it);
}

void AsyncHttpClient::Poll() {
  // The batch is taken out first: a callback whose new Send is refused appends to ready_, which
  // would otherwise upset this loop.
  auto ready = std::move(ready_);
  ready_.clear();
  for (auto& [cb, result] : ready)
    if (cb) cb(result);
}

int AsyncHttpClient::Pending() const { return static_cast<int>(inFlight_.size() + ready_.size()); }

}  // namespace orb::platform
