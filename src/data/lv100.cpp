/*
 * Works out the level-100 rewards from stored levels and a comma-separated claim list. CharaAll
 * gathers the characters, FillPyramid spreads them over the panels, and DrawReward rolls what a
 * panel pays. In the claim list each key is followed by its date; ClaimDate reads one and
 * WithClaim writes one, both through FindClaim so that they agree on which entry is the key.
 * Nothing is saved here: callers get new values back.
 */
#include "data/lv100.h"

#include <algorithm>

#include "data/chara.h"

namespace orb {

bool CmnLv100::IsLv100overChara(const platform::PrefStore& prefs) {
  const DataTable& table = CmnChara::tableChara();
  for (size_t r = 0; r < table.rowCount(); ++r)
    if (CmnChara::GetLevel(prefs, table.Cell(r, CmnChara::COL_ID)) >= LV100) return true;
  return false;
}

std::vector<CmnLv100::Chara> CmnLv100::CharaAll(const platform::PrefStore& prefs) {
  std::vector<Chara> out;
  const DataTable& table = CmnChara::tableChara();
  for (size_t r = 0; r < table.rowCount(); ++r) {
    const std::string& key = table.Cell(r, CmnChara::COL_ID);
    const int level = CmnChara::GetLevel(prefs, key);
    if (level >= LV100) out.emplace_back(key, level);
  }
  return out;
}

// `remaining` shrinks as panels take from it, so a character lands in at most one panel. With
// levels 150, 250 and 320, the 100 panel shows 150, borrows 250 and 320 for its free slots, and
// the panels above stay empty.
std::array<CmnLv100::Panel, 10> CmnLv100::FillPyramid(std::vector<Chara> remaining) {
  std::array<Panel, 10> out;
  auto byLevelDesc = [](const Chara& a, const Chara& b) { return a.second > b.second; };
  auto byLevelAsc = [](const Chara& a, const Chara& b) { return a.second < b.second; };
  for (size_t p = 0; p < kPanels.size(); ++p) {
    Panel& panel = out[p];
    panel.band = kPanels[p];
    const size_t slots = static_cast<size_t>(panel.band.slots);
    // Its own band (and anything lower still left), highest first.
    std::stable_sort(remaining.begin(), remaining.end(), byLevelDesc);
    std::vector<Chara> rest;
    for (Chara& c : remaining) {
      // For the 100 band the limit is 200: level 199 belongs here, level 200 moves on.
      if (c.second >= panel.band.lv + 100) rest.push_back(std::move(c));
      else if (panel.shown.size() < slots) panel.shown.push_back(std::move(c));
      else panel.hidden.push_back(std::move(c));
    }
    // The loop moved every string out of `remaining`, so it is replaced whole.
    remaining = std::move(rest);
    // Free slots take the lowest of the higher bands.
    std::stable_sort(remaining.begin(), remaining.end(), byLevelAsc);
    size_t taken = 0;
    while (panel.shown.size() < slots && taken < remaining.size()) panel.shown.push_back(remaining[taken++]);
    // The borrowed characters were copied; erasing them keeps the next panel from showing them
    // again.
    remaining.erase(remaining.begin(), remaining.begin() + static_cast<std::ptrdiff_t>(taken));
    // Own characters stand highest first and borrowed ones lowest first at this point, so the row
    // is sorted once more.
    std::stable_sort(panel.shown.begin(), panel.shown.end(), byLevelAsc);
  }
  return out;
}

// Compares with the names PanelName builds instead of parsing digits, so a number that is not in
// kPanels, or extra text, gives 0.
int CmnLv100::PanelLevelOfName(const std::string& parentName) {
  for (const Band& s : kPanels)
    if (parentName == PanelName(s.lv)) return s.lv;
  return 0;
}

std::string CmnLv100::PanelName(int lv) { return "ImageLv" + std::to_string(lv) + "_Panel"; }

// "k1,d1,,k2" becomes "k1,d1". The single leading comma of ",k1,d1" is no match and stays.
std::string CmnLv100::RepairButtonDate(const std::string& stored) {
  const size_t at = stored.find(",,");
  return at == std::string::npos ? stored : stored.substr(0, at);
}

// Empty entries are kept: "" gives one empty entry, and ",k1,d1" gives "", "k1", "d1". That
// leading entry is what puts the first key at a position above 0.
std::vector<std::string> CmnLv100::SplitClaims(const std::string& stored) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t comma = stored.find(',', start);
    out.push_back(stored.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

namespace {

// The key's entry at a position above 0. The first entry is never a key, so
// a list that a tool wrote without the leading empty entry still finds the
// claims appended after it: searching from 0 would stop at the first entry
// every time, and the character would be paid at every opening.
template <class It>
It FindClaim(It begin, It end, const std::string& key) {
  return begin == end ? end : std::find(begin + 1, end, key);
}

}  // namespace

std::string CmnLv100::ClaimDate(const std::vector<std::string>& claims, const std::string& key) {
  const auto it = FindClaim(claims.begin(), claims.end(), key);
  // The key may be the last entry, and reading one past it would then read the end.
  if (it == claims.end() || it + 1 == claims.end()) return kNoDate;
  return *(it + 1);
}

// An empty list with key k1 becomes ",k1," plus the date. A later claim overwrites the date in
// place, so the list does not grow again for that key.
std::string CmnLv100::WithClaim(const std::string& stored, const std::string& key, const std::string& today) {
  std::vector<std::string> claims = SplitClaims(stored);
  const auto it = FindClaim(claims.begin(), claims.end(), key);
  if (it == claims.end()) {
    claims.push_back(key);
    claims.push_back(today);
  } else if (it + 1 == claims.end()) {
    claims.push_back(today);
  } else {
    *(it + 1) = today;
  }
  std::string out;
  for (size_t i = 0; i < claims.size(); ++i) out += (i ? "," : "") + claims[i];
  return out;
}

CmnLv100::Reward CmnLv100::DrawReward(int panelLevel, const Uniform& u) {
  struct Row {
    int base, cLimit, dLimit;  // tickets = base + [c < cLimit] + [d < dLimit]
    int gold[2], silver[2], red[2];
  };
  static constexpr Row kRows[10] = {
      {1, 50, 5, {1, 1}, {1, 2}, {3, 5}},   {1, 80, 10, {1, 2}, {1, 3}, {3, 6}}, {1, 80, 20, {1, 3}, {2, 3}, {4, 6}},
      {2, 20, 0, {1, 4}, {2, 4}, {4, 7}},   {2, 50, 0, {2, 4}, {3, 4}, {5, 7}},  {2, 80, 0, {2, 5}, {3, 5}, {5, 8}},
      {3, 20, 0, {3, 5}, {4, 5}, {6, 8}},   {3, 50, 0, {3, 6}, {4, 6}, {6, 9}},  {3, 80, 0, {4, 7}, {5, 6}, {7, 9}},
      {4, 20, 0, {5, 7}, {6, 8}, {8, 10}},
  };
  Reward r;
  // Keeps the index inside kRows: 300 maps to row 2, while 350 and 0 return the empty reward.
  if (panelLevel < 100 || panelLevel > 1000 || panelLevel % 100 != 0) return r;
  const Row& row = kRows[panelLevel / 100 - 1];
  const int c = u(0, 99), d = u(0, 99);
  // On panel 100, c = 30 and d = 4 give 1 + 1 + 1 = 3 tickets; d = 5 misses its limit and leaves
  // 2.
  r.tickets = row.base + (c < row.cLimit ? 1 : 0) + (d < row.dLimit ? 1 : 0);
  r.gold = u(row.gold[0], row.gold[1]);
  r.silver = u(row.silver[0], row.silver[1]);
  r.red = u(row.red[0], row.red[1]);
  return r;
}

}  // namespace orb
