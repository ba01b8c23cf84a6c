#pragma once
// The name of a parameterised case, made from the words that describe it:
// letters and digits stay, a hyphen joins ("zh-Hans" -> "zhHans"), anything
// else separates words with one "_" ("ja_JP.UTF-8" -> "ja_JP_UTF8"). CTest
// lists a case under this name, the same in every build; two cases given
// the same name make the test program refuse to start.
#include <string>
#include <string_view>

namespace orb::testing {

inline std::string CaseName(std::string_view words) {
  std::string out;
  bool gap = false;
  for (const char c : words) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum) {
      if (gap && !out.empty()) out += '_';
      out += c;
      gap = false;
    } else if (c != '-') {
      gap = true;
    }
  }
  return out.empty() ? "empty" : out;
}

}  // namespace orb::testing
