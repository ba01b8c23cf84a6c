/*
 * Reads request headers and stored numbers into plain values and builds the handlers' answers in
 * layers: TooMany and Unavailable add Retry-After to what Error returns, and get its no-store
 * header that way.
 */
#include "cloud/answers.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace orb::cloud {

int64_t Int(const std::optional<std::string>& text, int64_t fallback) {
  if (!text || text->empty()) return fallback;
  // strtoll leaves errno alone on success, so an old error would otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text->c_str(), &end, 10);
  // Overflow shows only in errno and trailing text only in end: "12x" stops at the x and gives the
  // fallback.
  if (errno != 0 || *end != '\0') return fallback;
  return v;
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, which bytes above 127 can be as plain
  // char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Header(const Request& r, const char* name) {
  auto it = r.headers.find(name);
  return it == r.headers.end() ? std::string() : it->second;
}

bool IsJsonType(const Request& r) {
  const std::string type = Lower(Header(r, "content-type"));
  // Matching the start lets parameters follow, as in "application/json; charset=utf-8".
  return type.rfind("application/json", 0) == 0 || type.rfind("application/merge-patch+json", 0) == 0;
}

Response JsonText(int status, std::string body) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

Response Error(int status, const std::string& message) {
  Response r = JsonError(status, message);
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

Response TooMany(int64_t retryAfter, const char* message) {
  Response r = Error(429, message);
  r.headers.emplace_back("Retry-After", std::to_string(std::max<int64_t>(1, retryAfter)));
  return r;
}

Response Unavailable() {
  Response r = Error(503, "storage unavailable, try again shortly");
  r.headers.emplace_back("Retry-After", "2");
  return r;
}

Response NoContent() {
  Response r;
  r.status = 204;
  // A 204 carries no body, so it names no content type.
  r.contentType.clear();
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

}  // namespace orb::cloud
