/*
 * Vets an outgoing request and returns the first reason for refusal it meets, before a client
 * sends anything.
 */
#include "platform/http.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace orb::platform {

std::string RequestRefusal(const HttpRequest& r) {
  static const char* kMethods[] = {"GET", "POST", "PUT", "PATCH", "DELETE"};
  if (std::find(std::begin(kMethods), std::end(kMethods), r.method) == std::end(kMethods))
    return "unsupported method " + r.method;
  // A line break could start a second header, and a colon in a name would move where its value
  // begins.
  for (const auto& [k, v] : r.headers)
    if ((k + v).find_first_of("\r\n") != std::string::npos || k.find(':') != std::string::npos)
      return "a request header holds a line break";
  if (!std::isfinite(r.timeoutSeconds) || r.timeoutSeconds <= 0) return "invalid timeout for " + r.url;
  return "";
}

}  // namespace orb::platform
