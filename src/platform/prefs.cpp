/*
 * Keeps typed preferences in memory and answers reads in the type the caller needs, converting
 * where the stored value allows it. The getters share one Read, which gives the default for an
 * absent key and nothing for a value it cannot use. Such a value is recorded by SetAside and left
 * in place until a setter overwrites it. Flush either commits at once or, while commits are held,
 * only notes that one is owed. The number parsers at the top are strict and serve other files too.
 */
#include "platform/prefs.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <type_traits>

namespace orb::platform {
namespace {

const char* TypeName(const PrefValue& v) {
  return std::holds_alternative<int32_t>(v) ? "int" : std::holds_alternative<float>(v) ? "float" : "string";
}

template <class T>
const char* TypeName() {
  if constexpr (std::is_same_v<T, int32_t>) return "int";
  else if constexpr (std::is_same_v<T, float>) return "float";
  else return "string";
}

// Text of nothing but spaces ends here, so the search for the last character below always finds
// one.
std::string_view Trimmed(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n";
  const size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

// Trimmed text without one leading "+" that stands before a digit or a point.
std::string_view Unsigned(std::string_view s) {
  s = Trimmed(s);
  // from_chars refuses a leading plus, so "+5" becomes "5". "+-5" stays as it is and fails to
  // parse.
  if (s.size() >= 2 && s[0] == '+' && ((s[1] >= '0' && s[1] <= '9') || s[1] == '.')) s.remove_prefix(1);
  return s;
}

}  // namespace

// The whole text must be the number: "12a", " 12", "+12" and values beyond int64_t all give
// nothing.
std::optional<int64_t> DecimalInteger(std::string_view s) {
  int64_t v = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<int64_t> PlainInteger(std::string_view text) { return DecimalInteger(Unsigned(text)); }

std::optional<double> PlainNumber(std::string_view text) {
  const std::string_view s = Unsigned(text);
  double v = 0;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // from_chars also reads "inf" and "nan", which the isfinite test turns away.
  if (s.empty() || ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
#else
  // The browser toolchain's C++ library (clang 14's) has no floating-point
  // from_chars. strtod reads the same text in the "C" locale the game runs
  // in, and hexadecimal besides, which a plain number is not.
  if (s.empty() || s.find_first_of("xX") != std::string_view::npos) return std::nullopt;
  // strtod needs a terminating zero, which a string_view does not promise.
  const std::string copy(s);
  char* end = nullptr;
  v = std::strtod(copy.c_str(), &end);
  // Text after the number leaves `end` short of the end, and a value too large for a double comes
  // back infinite; both are refused.
  if (end != copy.c_str() + copy.size() || !std::isfinite(v)) return std::nullopt;
#endif
  return v;
}

// One message per key. Without a handler the key is not marked, so a handler set later still hears
// of it.
void MemoryPrefs::Report(const std::string& key, const std::string& msg) const {
  if (onMisuse_ && reported_.insert(key).second) onMisuse_(msg);
}

// Three outcomes: the value, `def` when nothing is stored, or nullopt when something is stored
// that cannot serve as T. The Get methods turn the last into the default, while ReadInt lets its
// caller see the difference.
template <class T>
std::optional<T> MemoryPrefs::Read(const std::string& key, const T& def) const {
  if (auto u = unreadable_.find(key); u != unreadable_.end()) {
    SetAside(key, "stored as " + u->second);
    return std::nullopt;
  }
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  const PrefValue& stored = it->second;
  if (const T* v = std::get_if<T>(&stored)) return *v;

  std::optional<T> converted;
  // Text such as "2147483648", one above the int32_t range, is not converted. Nor is a stored
  // float, which would lose its fraction; both end in SetAside.
  if constexpr (std::is_same_v<T, int32_t>) {
    if (const auto* s = std::get_if<std::string>(&stored))
      if (const auto n = PlainInteger(*s);
          n && *n >= std::numeric_limits<int32_t>::min() && *n <= std::numeric_limits<int32_t>::max())
        converted = static_cast<int32_t>(*n);
  } else if constexpr (std::is_same_v<T, float>) {
    // Large integers are rounded, as a float holds 24 significant bits: 16777217 reads as
    // 16777216.
    if (const auto* i = std::get_if<int32_t>(&stored)) converted = static_cast<float>(*i);
    if (const auto* s = std::get_if<std::string>(&stored))
      if (const auto d = PlainNumber(*s); d && std::fabs(*d) <= std::numeric_limits<float>::max())
        converted = static_cast<float>(*d);
  } else {
    if (const auto* i = std::get_if<int32_t>(&stored)) converted = std::to_string(*i);
  }
  if (converted) {
    // The stored value keeps its type, so each later read converts again, but only the first is
    // reported.
    Report(key, "preference \"" + key + "\" is stored as the " + TypeName(stored) + " \"" + PrefValueToText(stored) +
                    "\"; read as " + TypeName<T>());
    return converted;
  }
  SetAside(key, std::string("stored as ") + TypeName(stored) + ", needed as " + TypeName<T>());
  return std::nullopt;
}

int32_t MemoryPrefs::GetInt(const std::string& key, int32_t def) const { return Read<int32_t>(key, def).value_or(def); }
float MemoryPrefs::GetFloat(const std::string& key, float def) const { return Read<float>(key, def).value_or(def); }
std::string MemoryPrefs::GetString(const std::string& key, const std::string& def) const {
  return Read<std::string>(key, def).value_or(def);
}
std::optional<int32_t> MemoryPrefs::ReadInt(const std::string& key, int32_t def) const {
  return Read<int32_t>(key, def);
}

// Each setter also clears the unreadable mark, which Read checks first and which would otherwise
// hide the new value. OnSet runs when both maps are up to date.
void MemoryPrefs::SetInt(const std::string& key, int32_t value) {
  values_[key] = value;
  unreadable_.erase(key);
  OnSet(key);
}
void MemoryPrefs::SetFloat(const std::string& key, float value) {
  values_[key] = value;
  unreadable_.erase(key);
  OnSet(key);
}
void MemoryPrefs::SetString(const std::string& key, const std::string& value) {
  values_[key] = value;
  unreadable_.erase(key);
  OnSet(key);
}

bool MemoryPrefs::HasKey(const std::string& key) const { return values_.count(key) != 0 || unreadable_.count(key) != 0; }

void MemoryPrefs::SetAside(const std::string& key, const std::string& why) const {
  std::string raw;
  if (auto u = unreadable_.find(key); u != unreadable_.end()) {
    raw = "(" + u->second + ")";
  } else if (auto it = values_.find(key); it != values_.end()) {
    raw = PrefValueToText(it->second);
  } else {
    return;  // nothing stored, nothing to keep
  }
  // The same key and text are recorded once, however often they are read; a different bad value
  // under that key counts anew.
  if (!setAsideSeen_.insert({key, raw}).second) return;
  SetAsideValue v{key, raw, why};
  setAsideAll_.push_back(v);
  // OnSetAside decides whether TakeSetAside will hand this value out; setAsideAll_ has it
  // regardless.
  const bool isNew = OnSetAside(v);
  if (onMisuse_)
    onMisuse_("preference \"" + key + "\" holds \"" + raw + "\" (" + why +
              "), which the game cannot read; kept aside, using the default");
  if (isNew) setAsideNew_.push_back(std::move(v));
}

// Hands over the list and leaves it empty, so each value is given out once.
std::vector<SetAsideValue> MemoryPrefs::TakeSetAside() {
  std::vector<SetAsideValue> out;
  out.swap(setAsideNew_);
  return out;
}

void MemoryPrefs::PutUnreadableForTest(const std::string& key, const std::string& description) {
  values_.erase(key);
  unreadable_[key] = description;
}

bool MemoryPrefs::Flush() {
  ++flushCount_;
  if (!holding_) return CommitNow();
  commitOwed_ = true;
  // Nothing was written now, so the answer is how the last commit went.
  return saveProblem_ == SaveProblem::None;
}

bool MemoryPrefs::CommitNow() {
  // Cleared before the attempt, so a failed commit is no longer owed; the failure shows in the
  // result.
  commitOwed_ = false;
  ++commitCount_;
  return Commit();
}

bool MemoryPrefs::Commit() {
  saveProblem_ = failFlushes_;
  return failFlushes_ == SaveProblem::None;
}

// No conversion and no report. An unreadable key gives nothing here although HasKey is true for
// it.
std::optional<PrefValue> MemoryPrefs::Raw(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string PrefValueToText(const PrefValue& v) {
  if (const auto* i = std::get_if<int32_t>(&v)) return std::to_string(*i);
  if (const auto* f = std::get_if<float>(&v)) {
    char buf[32];
    // %g keeps six significant digits, so 16777216 becomes "1.67772e+07": text to show, not to
    // restore a float from.
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(*f));
    return buf;
  }
  return std::get<std::string>(v);
}

}  // namespace orb::platform
