#pragma once
// The backup record: the stored game's progress as one JSON object, keyed by
// the preference keys, in a fixed field order (each roster row's "LEVEL_"
// and "LOVE_" pair in roster order, then the facilities, tickets, score and
// the level-100 rewards, then "backupTimeStamp" and "backupCount").
//
// Reading checks the whole record before anything uses it: a record that is
// not one JSON object, or a known field of the wrong type or outside what the
// game can hold, is refused as a whole, so a restore either takes every value
// or none.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/datetime.h"
#include "data/lang.h"

namespace orb::platform {
class PrefStore;
}  // namespace orb::platform

namespace orb {

class ModelChange;

namespace backup_record {

// Facility keys in the record's order (not the facility list's).
extern const std::vector<const char*> kFacilityOrder;

inline constexpr const char* KEY_BACKUP_TIME_STAMP = "backupTimeStamp";
inline constexpr const char* KEY_BACKUP_COUNT = "backupCount";
// Restores one backup allows.
inline constexpr int32_t NEW_BACKUP_COUNT = 2;

// The record of `prefs`, stamped with `timeStamp`, restore count 2: every
// value as a copy of the game takes it (core/saved_keys.h, ValueToCopy), so
// that the record always passes Parse. Nothing, with the values at fault in
// `why` (English, for the log), when the game's progress holds a value the
// record could only lose.
std::optional<std::string> Build(const platform::PrefStore& prefs, const std::string& timeStamp, std::string& why);

// A record read back and found sound.
struct Record {
  // Per roster row, in roster order: the level (0 when absent) and the
  // affection text ("0" when absent).
  std::vector<int32_t> levels;
  std::vector<std::string> loves;
  // In kFacilityOrder; 0 when absent.
  std::vector<int32_t> facilities;
  int32_t ticketCnt = 0;
  int64_t score = 0;
  std::optional<std::string> ticketBuyDate;
  int32_t ticketBuyCnt = 0;
  std::optional<std::string> lv100RewardDate;
  int32_t lv100Ticket = 0, lv100Gold = 0, lv100Silver = 0, lv100Red = 0;
  std::optional<std::string> lv100ButtonDate;
  std::string timeStamp;  // "" when absent
  int32_t backupCount = 0;
};

// The record in `json`, or nothing with the reason in `why`.
std::optional<Record> Parse(const std::string& json, std::string& why);

// Highest level in roster order: ties go to the earlier row; nothing above 0
// gives an empty name and level 0. The name is the short name in `lang`.
struct Best {
  std::string shortName;
  int32_t level = 0;
};
Best HighestLevel(const Record& r, Language lang);

// Every value the record restores, in the restore order, added to `change`;
// and the instants this device kept beside the restored dates emptied
// (core/daily_rule.h), as they belonged to the game replaced.
void AddRestore(const Record& r, ModelChange& change);

}  // namespace backup_record
}  // namespace orb
