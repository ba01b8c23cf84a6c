#pragma once
// Small pieces the account and record handlers share: reading a request's
// headers and the store's number columns, and the answers they give.
#include <cstdint>
#include <optional>
#include <string>

#include "cloud/router.h"

namespace orb::cloud {

// A number column as the store gives it back. Someone with a database tool
// may have written text or a number out of range there: that reads as
// `fallback` instead of failing every request that touches the row.
int64_t Int(const std::optional<std::string>& text, int64_t fallback = 0);

std::string Lower(std::string s);
// The first value of a header ("" when absent); names are lower case.
std::string Header(const Request& r, const char* name);
bool IsJsonType(const Request& r);

// Answers that hold account data are never cached.
Response JsonText(int status, std::string body);
Response Error(int status, const std::string& message);
// 429 with Retry-After in whole seconds, at least 1.
Response TooMany(int64_t retryAfter, const char* message);
Response Unavailable();
Response NoContent();

}  // namespace orb::cloud
