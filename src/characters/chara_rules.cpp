/*
 * Computes what the character screens show and pay from plain numbers and the content tables,
 * without touching a node or a store. Both list orders start from the table's rows; the other
 * functions turn a level, an affection or a table cell into a value, several of them clamping
 * input that lies out of range.
 */
#include "characters/chara_rules.h"

#include <algorithm>
#include <cstdint>

#include "data/chara.h"
#include "data/facility.h"

namespace orb::chara {

std::vector<std::string> StandardOrder() {
  const DataTable& t = CmnChara::tableChara();
  std::vector<std::string> keys;
  keys.reserve(t.rowCount());
  for (size_t r = 0; r < t.rowCount(); ++r) keys.push_back(t.Cell(r, CmnChara::COL_ID));
  return keys;
}

std::vector<std::string> LevelOrder(const std::function<int(const std::string&)>& levelOf) {
  std::vector<std::pair<std::string, int>> rows;
  for (std::string& key : StandardOrder()) {
    const int level = levelOf(key);
    rows.emplace_back(std::move(key), level);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> keys;
  keys.reserve(rows.size());
  for (auto& r : rows) keys.push_back(std::move(r.first));
  return keys;
}

// The + 1 is added even after an exact division: 96 characters give 25 rows, and 0 or fewer give
// 1.
int RowCount(int characters) { return std::max(0, characters) / kSlotsPerRow + 1; }

float GaugeFill(int64_t affection) {
  return std::clamp(static_cast<float>(affection) / CmnChara::HEART_MAX_CNT, 0.f, 1.f);
}

// Uses the same float quotient as GaugeFill, so the heart turns full exactly when the gauge
// reaches 1.
bool HeartFull(int64_t affection) { return static_cast<float>(affection) / CmnChara::HEART_MAX_CNT >= 1; }

bool FlagShown(int level, int m) { return m >= 1 && m <= kFlags && level >= 100 * m; }

AbilityRow Ability(int threshold, int kind, int amount, int level, Language lang) {
  AbilityRow row;
  if (threshold == -1) {
    row.picture = kBlankPicture;
    return row;
  }
  row.levelText = "Lv." + std::to_string(threshold);
  // The range is tested before the cast, so a number outside the known kinds never reaches
  // OrbKindPicture.
  row.picture = kind >= 0 && kind < kOrbKindCount ? OrbKindPicture(static_cast<ORB_KIND>(kind)) : kBlankPicture;
  // -amount of the smallest int has no int; the content never holds it, but
  // a wrong cell must not be undefined behaviour.
  if (amount < 0)
    row.description = CmnLang::ProdTime(lang) + "-" +
                      CmnChara::formatTimeFromSeconds(amount == INT32_MIN ? INT32_MAX : -amount, lang);
  else
    row.description = CmnLang::MaxCount(lang) + "+" + std::to_string(amount);
  row.unlocked = level >= threshold;
  return row;
}

std::string ValidMainChara(const std::string& stored) {
  return CmnChara::GetId(CmnChara::COL_ID, stored).empty() ? CmnChara::DEFAULT_CHARA : stored;
}

double CriticalChance(int64_t affection) {
  return static_cast<double>(std::clamp<int64_t>(affection, 5000, 500000)) / 1000000.0;
}

int64_t TapPoints(int level, bool critical) {
  // Widened before the multiplication, so a level near the int limit cannot overflow; level 7
  // gives 70, or 140 when critical.
  const int64_t points = static_cast<int64_t>(std::max(level, 0)) * 10;
  return critical ? points * 2 : points;
}

}  // namespace orb::chara
