/*
 * Rolls a press's draws against the stored game and only returns what they change. DrawCharacters
 * picks a row per draw, raises levels in a local map, turns each draw into a GachaResult, and
 * packs final levels and remaining tickets into one ModelChange.
 */
#include "characters/gacha_draw.h"

#include <algorithm>
#include <map>

#include "core/keys.h"
#include "data/chara.h"
#include "data/facility.h"
#include "platform/prefs.h"

namespace orb {

int ChooseGachaRow(std::mt19937_64& rng, int rows, int bonus, int mainRow) {
  if (rows <= 0) return 0;
  // Both bounds are inclusive, hence the - 1: 95 rows and bonus 7 roll 0 to 101, and 95 to 101
  // become mainRow.
  std::uniform_int_distribution<int> pick(0, rows + std::max(0, bonus) - 1);
  const int r = pick(rng);
  return r < rows ? r : mainRow;
}

int NextGachaLevel(int stored) {
  // Clamping before the + 1 also keeps a huge stored value from overflowing.
  const int level = std::clamp(stored, 0, kGachaMaxLevel);
  return level < kGachaMaxLevel ? level + 1 : kGachaMaxLevel;
}

int AbilitySlotAt(const std::string& key, int level) {
  const auto& lv = CmnChara::mapOrbLv();
  const auto it = lv.find(key);
  if (it == lv.end()) return -1;
  for (size_t s = 0; s < it->second.size(); ++s)
    if (it->second[s] == level) return static_cast<int>(s);
  return -1;
}

int MainCharaRow(const std::string& key) {
  const auto row = CmnChara::tableChara().FindRow(CmnChara::COL_ID, key);
  return row ? static_cast<int>(*row) : 0;
}

GachaResult MakeGachaResult(int row, int level) {
  const DataTable& t = CmnChara::tableChara();
  GachaResult r;
  r.row = row;
  r.key = t.Cell(static_cast<size_t>(row), CmnChara::COL_ID);
  r.picture = t.Cell(static_cast<size_t>(row), CmnChara::COL_IMG_NAME);
  r.level = level;
  r.gold = level >= kGachaMaxLevel;
  r.abilitySlot = AbilitySlotAt(r.key, level);
  return r;
}

GachaDraw DrawCharacters(const platform::PrefStore& game, std::mt19937_64& rng, int count, int tickets) {
  GachaDraw d;
  const int rows = static_cast<int>(CmnChara::tableChara().rowCount());
  // Here the change stays empty and ticketsLeft is 0 whatever was held.
  if (rows == 0 || count <= 0) return d;
  const int bonus = count == 1 ? kOneDrawBonus : kTenDrawBonus;
  const int mainRow = MainCharaRow(
      game.GetString(keys::ToggleMainCharaKeys::KEY_MAIN_CHARA, keys::ToggleMainCharaKeys::DEF_MAIN_CHARA));
  // The gold orb pays by facility levels, which no draw changes.
  const int64_t goldOrb = CmnFacility::getProdOrbGold(game);
  std::map<std::string, int> levels;  // as raised so far in this press
  for (int i = 0; i < count; ++i) {
    const int row = ChooseGachaRow(rng, rows, bonus, mainRow);
    const std::string& key = CmnChara::tableChara().Cell(static_cast<size_t>(row), CmnChara::COL_ID);
    auto it = levels.find(key);
    // The store still has the old level, so repeats must read the map: stored 4, drawn twice,
    // gives 5, then 6.
    const int before = it != levels.end() ? it->second : CmnChara::GetLevel(game, key);
    GachaResult r = MakeGachaResult(row, NextGachaLevel(before));
    levels[key] = r.level;
    if (r.gold) {
      r.goldPoints = goldOrb;
      d.goldPoints = SaturatingAdd(d.goldPoints, goldOrb);
    }
    d.results.push_back(std::move(r));
  }
  // Written after the loop, so a repeated character is set once, to its last level.
  for (const auto& [key, level] : levels) d.change.SetCharaLevel(key, level);
  // Too few tickets are not refused here: 3 held and 10 drawn leave 0.
  d.ticketsLeft = std::max(0, tickets - count);
  d.change.SetTickets(d.ticketsLeft);
  return d;
}

}  // namespace orb
