#include "platform/async_http.h"

#include <algorithm>
#include <cmath>

namespace orb::platform {

namespace {

bool WebAddress(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

}  // namespace

void AsyncHttpClient::Get(const std::string& url, double timeoutSeconds, Callback done) {
  HttpResult refused;
  if (!WebAddress(url)) refused.error = "not an http:// or https:// address: " + url;
  else if (!std::isfinite(timeoutSeconds) || timeoutSeconds <= 0) refused.error = "invalid timeout for " + url;
  if (!refused.error.empty()) {
    ready_.emplace_back(std::move(done), std::move(refused));
    return;
  }
  const int id = nextId_++;
  inFlight_.emplace(id, std::move(done));
  Start(id, url, std::max(1L, std::lround(timeoutSeconds * 1000)), maxBodyBytes_);
}

void AsyncHttpClient::Complete(int id, long status, std::string body, std::string error) {
  auto it = inFlight_.find(id);
  if (it == inFlight_.end()) return;
  HttpResult r;
  r.status = status;
  if (body.size() > maxBodyBytes_) {
    r.error = "answer larger than " + std::to_string(maxBodyBytes_) + " bytes";
  } else if (!error.empty() || status == 0) {
    r.error = error.empty() ? "no answer" : std::move(error);
  } else {
    r.ok = status >= 200 && status < 300;
    r.body = std::move(body);
    if (!r.ok) r.error = "HTTP status " + std::to_string(status);
  }
  ready_.emplace_back(std::move(it->second), std::move(r));
  inFlight_.erase(it);
}

void AsyncHttpClient::Poll() {
  auto ready = std::move(ready_);
  ready_.clear();
  for (auto& [cb, result] : ready)
    if (cb) cb(result);
}

int AsyncHttpClient::Pending() const { return static_cast<int>(inFlight_.size() + ready_.size()); }

}  // namespace orb::platform
