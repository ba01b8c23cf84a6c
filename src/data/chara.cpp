/*
 * Turns stored character levels into orb capacities and respawn times. The built-in roster and
 * ability texts are parsed once on first use and then shared by the table getters, while levels
 * are read from the preference store on each call. Both totals use the same slot walk and pick
 * their slots by the sign of the amount.
 */
#include "data/chara.h"

#include "data/content.h"
#include "data/facility.h"
#include "platform/embedded.h"
#include "platform/prefs.h"

namespace orb {

namespace {

const CharaContent& Content() {
  // A function-local static is built on the first call and lives to the end of the program, so the
  // references handed out below stay valid. A file that is not found is read as empty text and
  // ends up in problems.
  static const CharaContent kContent = [] {
    const auto roster = assets::Find(kRosterFile);
    const auto abilities = assets::Find(kAbilitiesFile);
    return ReadCharaContent(roster.value_or(std::string_view{}), abilities.value_or(std::string_view{}));
  }();
  return kContent;
}

// Both arrays are indexed by ORB_KIND; times are in seconds, so 43200 is 12 hours.
constexpr std::array<int, kOrbKindCount> kBaseCapacity = {10, 5, 3, 1, 1, 1};
constexpr std::array<int, kOrbKindCount> kBaseTime = {3, 30, 300, 3600, 21600, 43200};

// Walks every active slot of every owned character, in roster order.
template <class Fn>
void ForEachActiveSlot(const platform::PrefStore& prefs, Fn fn) {
  const CharaContent& c = Content();
  for (size_t r = 0; r < c.roster.rowCount(); ++r) {
    const std::string& key = c.roster.Cell(r, CmnChara::COL_ID);
    auto lv = c.orbLv.find(key);
    // A character whose ability row was rejected adds nothing; the at() calls below rely on the
    // three maps having the same keys.
    if (lv == c.orbLv.end()) continue;
    const int level = CmnChara::GetLevel(prefs, key);
    const auto& color = c.orbColor.at(key);
    const auto& count = c.orbCount.at(key);
    // At level 20, thresholds 1,10,20,50,80,100 make the first three slots active.
    for (size_t s = 0; s < kAbilitySlots; ++s)
      if (level >= lv->second[s]) fn(color[s], count[s]);
  }
}

}  // namespace

const DataTable& CmnChara::tableChara() { return Content().roster; }
const std::map<std::string, CmnChara::LvRow>& CmnChara::mapOrbLv() { return Content().orbLv; }
const std::map<std::string, CmnChara::ColorRow>& CmnChara::mapOrbColor() { return Content().orbColor; }
const std::map<std::string, CmnChara::CountRow>& CmnChara::mapOrbCount() { return Content().orbCount; }
const std::vector<std::string>& CmnChara::ContentProblems() { return Content().problems; }

std::string CmnChara::GetTableCol(const std::string& getCol, const std::string& whereCol, const std::string& key) {
  return tableChara().Lookup(getCol, whereCol, key);
}

std::string CmnChara::GetId(const std::string& colName, const std::string& key) {
  return GetTableCol(COL_ID, colName, key);
}

std::string CmnChara::GetShortName(const std::string& colName, const std::string& key, Language lang) {
  return GetTableCol(SelectText(lang, COL_SHORT_NAME_EN, COL_SHORT_NAME, COL_SHORT_NAME_CS), colName, key);
}

std::string CmnChara::GetLongName(const std::string& colName, const std::string& key, Language lang) {
  return GetTableCol(SelectText(lang, COL_LONG_NAME_EN, COL_LONG_NAME, COL_LONG_NAME_CS), colName, key);
}

std::string CmnChara::GetImgName(const std::string& colName, const std::string& key) {
  return GetTableCol(COL_IMG_NAME, colName, key);
}

std::string CmnChara::GetPicture(const std::string& key, int level) {
  const std::string img = GetImgName(COL_ID, key);
  return level > 0 ? img : img + _SUF_NULL;
}

int CmnChara::GetLevel(const platform::PrefStore& prefs, const std::string& key) {
  return prefs.GetInt(KEY_LEVEL_ + key, 0);
}

std::map<ORB_KIND, int> CmnChara::getMaxOrb(const platform::PrefStore& prefs) {
  std::array<int, kOrbKindCount> cap = kBaseCapacity;
  ForEachActiveSlot(prefs, [&](ORB_KIND kind, int amount) {
    // Negative amounts are times and belong to getTimeOrb. A base of 10 with active slots +1 and
    // +3 gives 14.
    if (amount >= 1) cap[static_cast<size_t>(kind)] += amount;
  });
  // A tier without a built facility shows no orbs at all, whatever the
  // characters add.
  std::array<bool, kOrbKindCount> unlocked{};
  // One built facility is enough to unlock its kind.
  for (const CmnFacility::Info& f : CmnFacility::Catalogue())
    if (CmnFacility::GetLevel(prefs, f.key) >= 1) unlocked[static_cast<size_t>(f.kind)] = true;
  std::map<ORB_KIND, int> out;
  for (int k = 0; k < kOrbKindCount; ++k)
    out[static_cast<ORB_KIND>(k)] = unlocked[static_cast<size_t>(k)] ? cap[static_cast<size_t>(k)] : 0;
  return out;
}

std::map<ORB_KIND, int> CmnChara::getTimeOrb(const platform::PrefStore& prefs) {
  std::array<int, kOrbKindCount> time = kBaseTime;
  ForEachActiveSlot(prefs, [&](ORB_KIND kind, int amount) {
    // Amounts are already negative, so adding them shortens the time: 30 with -1 and -2 gives 27.
    // The content's figures, not this loop, keep the result above zero.
    if (amount < 0) time[static_cast<size_t>(kind)] += amount;
  });
  std::map<ORB_KIND, int> out;
  for (int k = 0; k < kOrbKindCount; ++k) out[static_cast<ORB_KIND>(k)] = time[static_cast<size_t>(k)];
  return out;
}

std::string CmnChara::formatTimeFromSeconds(int seconds, Language lang) {
  if (seconds <= 0) return {};
  const int h = seconds / 3600;
  const int m = seconds % 3600 / 60;
  const int s = seconds % 60;
  // Zero parts are left out: 5400 gives 1 hour and 30 minutes with no seconds part.
  std::string out;
  if (h > 0) out += std::to_string(h) + CmnLang::Hour(lang);
  if (m > 0) out += std::to_string(m) + CmnLang::Min(lang);
  if (s > 0) out += std::to_string(s) + CmnLang::Sec(lang);
  return out;
}

}  // namespace orb
