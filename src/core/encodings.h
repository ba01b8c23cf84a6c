#pragma once
// Text forms of the values that live in string preferences: decimal 64-bit
// numbers (score, affection), local dates ("yyyyMMdd"), switches ("ON"/"OFF")
// and packed times (tier reference times). The game only ever writes
// well-formed text, but the store is a file a player can edit: every decoder
// reads what is plainly meant (surrounding spaces, a leading "+"), takes the
// key's default when the text does not parse, and logs the key and the text.
// The Read* forms read the store and also set an unreadable value aside (see
// platform/prefs.h), so that the game's next write of the key cannot lose it.
// Nothing here throws.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/datetime.h"

namespace orb::platform {
class Log;
class PrefStore;
}

namespace orb {

// Decimal 64-bit: digits with a leading "-" for negative values only.
std::string EncodeInt64(int64_t value);
// The exact number, or nullopt for anything else (spaces, "+", overflow, "").
std::optional<int64_t> ParseInt64(std::string_view text);
// The number plainly meant (also " 100", "+100"); group separators, decimals
// and exponents are not guessed at ("1,000", "100.0" give the default).
int64_t DecodeInt64(std::string_view text, int64_t def, const platform::Log& log, std::string_view key = {});
int64_t ReadInt64(const platform::PrefStore& prefs, const std::string& key, const char* defText, int64_t def,
                  const platform::Log& log);
// The same where no log is at hand (the store reports what it sets aside).
int64_t ReadInt64(const platform::PrefStore& prefs, const std::string& key, const char* defText, int64_t def);

// Local date "yyyyMMdd" as the 32-bit number dates are compared by.
int32_t LocalDateToInt(std::string_view date, int32_t def, const platform::Log& log, std::string_view key = {});
// Switch: "ON" or "OFF" (surrounding spaces allowed).
const char* EncodeSwitch(bool on);
bool DecodeSwitch(std::string_view text, bool def, const platform::Log& log, std::string_view key = {});
bool ReadSwitch(const platform::PrefStore& prefs, const std::string& key, const char* defText, bool def,
                const platform::Log& log);

// Packed time: ticks in bits 0-61, tag in bits 62-63 (1 = from a fetched
// network time, 0 = from the unset clock). Unpacking restores ticks and tag
// exactly. Ticks outside 0..DateTime::kMaxTicks are clamped when packing.
int64_t PackTime(const DateTime& t);
DateTime UnpackTime(int64_t packed);
std::string EncodePackedTime(const DateTime& t);
// nullopt for "" (the key's default: no reference time) and, with a log line,
// for text that is not a packed time; the caller then treats the tier as
// having no reference time. "0" is tick 0 with tag 0.
std::optional<DateTime> DecodePackedTime(std::string_view text, const platform::Log& log, std::string_view key = {});
// The stored reference time; nullopt when absent, "", "0" (no reference time)
// or unreadable (then set aside).
std::optional<DateTime> ReadReferenceTime(const platform::PrefStore& prefs, const std::string& key,
                                          const platform::Log& log);

// A stored volume in decibels, within the settings sliders' range: NaN gives
// the default, anything else is clamped to the range (+inf to the top).
float ReadVolumeDb(const platform::PrefStore& prefs, const std::string& key, float def);

}  // namespace orb
