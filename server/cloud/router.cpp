/*
 * Looks up a handler by path and then by method, runs it, and adds the cross-origin headers to
 * whatever comes back. Add and AddUnder fill two maps that share one shape, and Find searches them
 * for Dispatch, LaneOf and RouteName alike, so the three agree on which route a path belongs to.
 * Dispatch turns a failed lookup or a std::exception into a JSON error, and its answers all leave
 * through markCors.
 */
#include "cloud/router.h"

#include <exception>
#include <nlohmann/json.hpp>

namespace orb::cloud {

Response JsonError(int status, const std::string& message) {
  Response r;
  r.status = status;
  // The message must be valid UTF-8, since dump() throws on other bytes.
  r.body = nlohmann::json{{"error", message}}.dump();
  return r;
}

bool CorsPolicy::Allows(const std::string& origin) const {
  // A configured list replaces the localhost defaults instead of adding to them.
  if (!origins.empty()) {
    for (const auto& o : origins)
      if (o == origin) return true;
    return false;
  }
  for (const char* scheme : {"http://", "https://"}) {
    for (const char* host : {"localhost", "127.0.0.1", "[::1]"}) {
      const std::string base = std::string(scheme) + host;
      if (origin == base) return true;
      if (origin.rfind(base + ":", 0) != 0) continue;
      const std::string port = origin.substr(base.size() + 1);
      if (!port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos)
        return true;
    }
  }
  return false;
}

void Router::Add(const std::string& method, const std::string& path, Handler handler, Lane lane) {
  // Adding the same method and path again replaces the earlier handler.
  routes_[path][method] = Route{std::move(handler), lane};
}

void Router::AddUnder(const std::string& method, const std::string& parent, Handler handler, Lane lane) {
  below_[parent + "/"][method] = Route{std::move(handler), lane};
}

// An exact path wins even if it lacks the wanted method; the prefixes are not tried then.
const Router::Methods* Router::Find(const std::string& path, std::string* name) const {
  auto exact = routes_.find(path);
  if (exact != routes_.end()) {
    if (name) *name = path;
    return &exact->second;
  }
  for (const auto& [prefix, methods] : below_) {
    // With the prefix "/v1/record/revisions/", ".../7" matches, but an empty segment or ".../7/x"
    // does not.
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
        path.find('/', prefix.size()) == std::string::npos) {
      if (name) *name = prefix + "*";
      return &methods;
    }
  }
  return nullptr;
}

std::string Router::RouteName(const std::string& path) const {
  std::string name = "unknown";
  // A miss leaves name untouched, so "unknown" stands.
  Find(path, &name);
  return name;
}

Lane Router::LaneOf(const Request& request) const {
  const Methods* methods = Find(request.path);
  if (!methods) return Lane::kInline;
  auto it = methods->find(request.method);
  // Must mirror the HEAD fallback in Dispatch, or a HEAD request could run its GET handler on the
  // wrong lane.
  if (it == methods->end() && request.method == "HEAD") it = methods->find("GET");
  return it == methods->end() ? Lane::kInline : it->second.lane;
}

Response Router::Dispatch(const Request& request) const {
  auto header = [&](const char* name) {
    auto it = request.headers.find(name);
    return it == request.headers.end() ? std::string() : it->second;
  };
  const std::string origin = header("origin");
  const bool corsAllowed = !origin.empty() && cors_.Allows(origin);
  auto markCors = [&](Response r) {
    if (!origin.empty()) r.headers.emplace_back("Vary", "Origin");
    if (corsAllowed) {
      r.headers.emplace_back("Access-Control-Allow-Origin", origin);
      r.headers.emplace_back("Access-Control-Expose-Headers", "ETag, Retry-After");
    }
    return r;
  };

  const Methods* found = Find(request.path);
  if (!found) return markCors(JsonError(404, "not found"));
  const Methods& methods = *found;
  std::string allow;
  for (const auto& [m, route] : methods) allow += (allow.empty() ? "" : ", ") + m;

  // A registered OPTIONS handler takes precedence, and OPTIONS without the request-method header
  // falls through to the ordinary lookup.
  if (request.method == "OPTIONS" && !methods.count("OPTIONS") && !header("access-control-request-method").empty()) {
    if (!corsAllowed) return markCors(JsonError(403, "origin not allowed"));
    Response r;
    r.status = 204;
    // The server sends no Content-Type when this is empty.
    r.contentType.clear();
    r.headers.emplace_back("Access-Control-Allow-Methods", allow);
    r.headers.emplace_back("Access-Control-Allow-Headers", "Authorization, Content-Type, If-Match, If-None-Match");
    r.headers.emplace_back("Access-Control-Max-Age", "600");
    return markCors(std::move(r));
  }
  auto it = methods.find(request.method);
  // HEAD is answered like GET; the transport drops the body.
  if (it == methods.end() && request.method == "HEAD") it = methods.find("GET");
  if (it == methods.end()) {
    Response r = JsonError(405, "method not allowed");
    r.headers.emplace_back("Allow", allow);
    return markCors(std::move(r));
  }
  // The server's worker threads call Dispatch without a catch of their own, so an exception
  // escaping here would end the process.
  try {
    return markCors(it->second.handler(request));
  } catch (const std::exception&) {
    // The reason may carry internals; the log line of the request still shows the 500.
    return markCors(JsonError(500, "internal error"));
  }
}

}  // namespace orb::cloud
