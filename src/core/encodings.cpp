/*
 * Converts preference values between their stored text and numbers, switches, times and volumes.
 * Switches and packed times each have one parser that returns nullopt on bad text, and the Decode
 * and Read functions wrap it with their own fallback and reporting. Packed times pass through
 * PackTime and UnpackTime, which only move bits; the check that ticks read back are in range sits
 * in ParsePackedTime.
 */
#include "core/encodings.h"

#include <algorithm>
#include <cmath>

#include "core/keys.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace orb {
namespace {

// The low 62 bits. kMaxTicks, about 3.16e18, is below 2^62, about 4.61e18, so clamped ticks never
// reach the tag.
constexpr uint64_t kTickMask = (uint64_t{1} << 62) - 1;

std::string_view Trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n";
  const size_t b = s.find_first_not_of(kSpace);
  // Blank text must leave here, because substr throws when its start is npos.
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

void LogBad(const platform::Log& log, std::string_view key, std::string_view text, const char* kind,
            const std::string& fallback) {
  std::string where = key.empty() ? std::string("a preference") : "preference \"" + std::string(key) + "\"";
  log.Warn(where + " holds \"" + std::string(text) + "\", which is not " + kind + "; using " + fallback);
}

}  // namespace

std::string EncodeInt64(int64_t value) { return std::to_string(value); }

std::optional<int64_t> ParseInt64(std::string_view text) { return platform::DecimalInteger(text); }

int64_t DecodeInt64(std::string_view text, int64_t def, const platform::Log& log, std::string_view key) {
  if (auto v = platform::PlainInteger(text)) return *v;
  LogBad(log, key, text, "a decimal number", std::to_string(def));
  return def;
}

int64_t ReadInt64(const platform::PrefStore& prefs, const std::string& key, const char* defText, int64_t def,
                  const platform::Log& log) {
  const std::string text = prefs.GetString(key, defText);
  if (auto v = platform::PlainInteger(text)) return *v;
  LogBad(log, key, text, "a decimal number", std::to_string(def));
  prefs.SetAside(key, "not a whole number");
  return def;
}

int64_t ReadInt64(const platform::PrefStore& prefs, const std::string& key, const char* defText, int64_t def) {
  if (auto v = platform::PlainInteger(prefs.GetString(key, defText))) return *v;
  prefs.SetAside(key, "not a whole number");
  return def;
}

int32_t LocalDateToInt(std::string_view date, int32_t def, const platform::Log& log, std::string_view key) {
  // The range is checked before narrowing: 99999999999 is a whole number but would not survive the
  // cast, so it gives the default.
  if (auto v = platform::PlainInteger(date); v && *v >= INT32_MIN && *v <= INT32_MAX) return static_cast<int32_t>(*v);
  LogBad(log, key, date, "a date", std::to_string(def));
  return def;
}

const char* EncodeSwitch(bool on) { return on ? Prefs::VAL_ON : Prefs::VAL_OFF; }

namespace {

// Case matters: " ON " is true, but "on" is neither value and falls to the caller's default.
std::optional<bool> ParseSwitch(std::string_view text) {
  text = Trim(text);
  if (text == Prefs::VAL_ON) return true;
  if (text == Prefs::VAL_OFF) return false;
  return std::nullopt;
}

}  // namespace

bool DecodeSwitch(std::string_view text, bool def, const platform::Log& log, std::string_view key) {
  if (auto v = ParseSwitch(text)) return *v;
  LogBad(log, key, text, "ON or OFF", EncodeSwitch(def));
  return def;
}

bool ReadSwitch(const platform::PrefStore& prefs, const std::string& key, const char* defText, bool def,
                const platform::Log& log) {
  const std::string text = prefs.GetString(key, defText);
  if (auto v = ParseSwitch(text)) return *v;
  LogBad(log, key, text, "ON or OFF", EncodeSwitch(def));
  prefs.SetAside(key, "not ON or OFF");
  return def;
}

int64_t PackTime(const DateTime& t) {
  // Clamped before packing, since the sign bits of negative ticks would otherwise overwrite the
  // tag. Tag 1 with 5 ticks packs to 2^62 + 5 = 4611686018427387909; tags 2 and 3 set the top bit,
  // so their text is negative.
  const int64_t ticks = t.ticks() < 0 ? 0 : t.ticks() > DateTime::kMaxTicks ? DateTime::kMaxTicks : t.ticks();
  const uint64_t packed = (static_cast<uint64_t>(t.tag() & 3) << 62) | static_cast<uint64_t>(ticks);
  return static_cast<int64_t>(packed);
}

DateTime UnpackTime(int64_t packed) {
  // Unsigned, so that the shift by 62 brings in zeros; on a signed value tag 2 would come out as
  // -2.
  const auto bits = static_cast<uint64_t>(packed);
  return DateTime(static_cast<int64_t>(bits & kTickMask), static_cast<int>(bits >> 62));
}

std::string EncodePackedTime(const DateTime& t) { return EncodeInt64(PackTime(t)); }

namespace {

std::optional<DateTime> ParsePackedTime(std::string_view text) {
  if (const auto v = platform::PlainInteger(text)) {
    const DateTime t = UnpackTime(*v);
    // Ticks past year 9999 were never written by the game.
    if (t.ticks() <= DateTime::kMaxTicks) return t;
  }
  return std::nullopt;
}

}  // namespace

// Unlike ReadReferenceTime, this returns a time for "0", and its early exit takes only a truly
// empty text, not a blank one.
std::optional<DateTime> DecodePackedTime(std::string_view text, const platform::Log& log, std::string_view key) {
  if (text.empty()) return std::nullopt;
  if (auto t = ParsePackedTime(text)) return t;
  LogBad(log, key, text, "a packed time", "no reference time");
  return std::nullopt;
}

std::optional<DateTime> ReadReferenceTime(const platform::PrefStore& prefs, const std::string& key,
                                          const platform::Log& log) {
  const std::string text = prefs.GetString(key, keys::GameManagerKeys::DEF_TIME);
  // Blank text counts as absent and leaves before anything is logged or set aside.
  if (Trim(text).empty()) return std::nullopt;
  if (auto t = ParsePackedTime(text)) {
    // Compares the packed value, tag included: tick 0 with tag 1 is still returned as a time.
    if (PackTime(*t) == 0) return std::nullopt;  // "0": no reference time
    return t;
  }
  LogBad(log, key, text, "a packed time", "no reference time");
  prefs.SetAside(key, "not a packed time");
  return std::nullopt;
}

float ReadVolumeDb(const platform::PrefStore& prefs, const std::string& key, float def) {
  const float v = prefs.GetFloat(key, def);
  // NaN has to be caught before the clamp: its comparisons are all false, so std::clamp would hand
  // it back.
  if (std::isnan(v)) return def;
  return std::clamp(v, Prefs::VAL_VOL_MIN, Prefs::VAL_VOL_MAX);
}

}  // namespace orb
