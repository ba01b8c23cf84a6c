#include "cloud/router.h"

#include <exception>
#include <nlohmann/json.hpp>

namespace orb::cloud {

Response JsonError(int status, const std::string& message) {
  Response r;
  r.status = status;
  r.body = nlohmann::json{{"error", message}}.dump();
  return r;
}

void Router::Add(const std::string& method, const std::string& path, Handler handler) {
  routes_[path][method] = std::move(handler);
}

Response Router::Dispatch(const Request& request) const {
  auto byPath = routes_.find(request.path);
  if (byPath == routes_.end()) return JsonError(404, "not found");
  const auto& methods = byPath->second;
  auto it = methods.find(request.method);
  // HEAD is answered like GET; the transport drops the body.
  if (it == methods.end() && request.method == "HEAD") it = methods.find("GET");
  if (it == methods.end()) {
    Response r = JsonError(405, "method not allowed");
    std::string allow;
    for (const auto& [m, h] : methods) allow += (allow.empty() ? "" : ", ") + m;
    r.headers.emplace_back("Allow", allow);
    return r;
  }
  try {
    return it->second(request);
  } catch (const std::exception&) {
    // The reason may carry internals; the log line of the request still shows the 500.
    return JsonError(500, "internal error");
  }
}

}  // namespace orb::cloud
