/*
 * Turns the two tab-separated texts into a CharaContent and measures the result against fixed
 * balance figures. ReadRoster must run first, because ReadAbilities finds each character and its
 * order in the roster table. Rows that cannot be parsed are dropped, while rows that only break a
 * bound stay in. ComputeAbilityFigures then totals whatever was stored, and CheckAbilityFigures
 * compares those totals with the constants below. Faults are gathered as text, so one run can
 * report many of them.
 */
#include "data/content.h"

#include "platform/prefs.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

namespace orb {

namespace {

const std::vector<std::string> kRosterColumns = {"ID",          "ShortName",  "LongName",    "ImgName",
                                                 "ShortNameEn", "LongNameEn", "ShortNameCs", "LongNameCs"};
// The counts below hang together, so changing one usually means changing others. 95 rows of 6
// slots make 570, which is 426 capacity slots plus 144 time slots, and 38 + 5 + 52 characters make
// 95 again.
constexpr int kRosterRows = 95;
constexpr const char* kFirstKey = "VELKA";

// Figures the ability content is tuned to: with every slot of every
// character active they give the largest capacities and shortest respawn
// times of the game, and keep every respawn time above zero.
const std::set<int> kThresholdValues = {1, 2, 3, 5, 10, 15, 20, 30, 40, 50, 60, 70, 79, 80, 90, 99, 100};
constexpr int kCapacityMin = 1, kCapacityMax = 4;
constexpr int kCapacitySlots = 426, kTimeSlots = 144;
// Both sum arrays are indexed by the numeric value of ORB_KIND, so their order must follow the
// enum.
constexpr std::array<int, kOrbKindCount> kCapacitySum = {125, 106, 76, 139, 50, 55};
constexpr std::array<int, kOrbKindCount> kTimeSum = {-1, -17, -246, -3207, -16200, -30900};
// Shortest and longest reduction per kind, in seconds.
constexpr std::array<std::pair<int, int>, kOrbKindCount> kTimeRange = {
    {{1, 1}, {1, 2}, {2, 20}, {3, 240}, {60, 1800}, {300, 1800}}};
const std::map<int, int> kBlueTimes = {{-1, 1}};
// Maps an amount to its number of slots. One slot of -2 and fifteen of -1 add up to -17, the GREEN
// entry of kTimeSum, so the two must be changed together.
const std::map<int, int> kGreenTimes = {{-2, 1}, {-1, 15}};
constexpr int kDistinctThresholdRows = 71, kDistinctKindRows = 85, kDistinctAmountRows = 74;
constexpr std::array<int, kAbilitySlots> kStarterThresholds = {1, 10, 20, 50, 80, 100};
// Exact number of characters sharing the row. The check also wants every other row to be used less
// often.
constexpr int kStarterThresholdUses = 5;
constexpr std::array<int, kAbilitySlots> kOnesAmounts = {1, 1, 1, 1, 1, 1};
constexpr int kOnesAmountUses = 19;
constexpr int kCapacityOnly = 38, kTimeOnly = 5, kMixed = 52;
constexpr std::array<ORB_KIND, kAbilitySlots> kStarterKinds = {ORB_KIND::BLUE, ORB_KIND::GREEN,  ORB_KIND::PURPLE,
                                                               ORB_KIND::RED,  ORB_KIND::SILVER, ORB_KIND::GOLD};
constexpr std::array<int, kAbilitySlots> kFifthThresholds = {1, 10, 20, 40, 60, 80};
constexpr std::array<ORB_KIND, kAbilitySlots> kFifthKinds = {ORB_KIND::RED, ORB_KIND::SILVER, ORB_KIND::RED,
                                                             ORB_KIND::SILVER, ORB_KIND::RED, ORB_KIND::SILVER};
constexpr std::array<int, kAbilitySlots> kFifthAmounts = {1, -120, 2, -300, 3, -600};

struct Line {
  int number;
  std::vector<std::string> cells;
};

// Splits on newlines and tabs and numbers the lines from 1. An empty text gives no lines, and a
// final newline does not start another one. A blank line in the middle still counts and yields one
// empty cell, so callers see a wrong cell count instead of a shifted line number.
std::vector<Line> SplitTsv(std::string_view text) {
  std::vector<Line> out;
  int number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Drops the carriage return of a CRLF ending, which would otherwise stick to the last cell and
    // break the header comparison.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number;
    Line l{number, {}};
    size_t c = 0;
    // The rest after the last tab is always added, even when empty: "a\t" gives "a" and "".
    while (true) {
      const size_t tab = line.find('\t', c);
      l.cells.emplace_back(line.substr(c, tab == std::string_view::npos ? std::string_view::npos : tab - c));
      if (tab == std::string_view::npos) break;
      c = tab + 1;
    }
    out.push_back(std::move(l));
    pos = end + 1;
  }
  return out;
}

std::string At(const char* file, int line, const std::string& message) {
  return std::string(file) + ":" + std::to_string(line) + ": " + message;
}

// Rejects values that do not fit an int instead of cutting them down. On failure out keeps its old
// value.
bool ParseInt(const std::string& s, int& out) {
  const std::optional<int64_t> v = platform::DecimalInteger(s);
  if (!v || !std::in_range<int>(*v)) return false;
  out = static_cast<int>(*v);
  return true;
}

// Accepts plain ASCII capitals only; an empty key fails.
bool IsUpperKey(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string RowText(const std::array<int, kAbilitySlots>& r) {
  std::string s;
  for (int v : r) s += (s.empty() ? "" : ",") + std::to_string(v);
  return s;
}

// Fills the roster table and rosterLines side by side, one entry each per accepted row. An empty
// text or a wrong header returns before any column is added, and ReadCharaContent uses the missing
// columns as the sign to skip the abilities.
void ReadRoster(std::string_view text, CharaContent& c) {
  const std::vector<Line> lines = SplitTsv(text);
  if (lines.empty()) {
    c.problems.push_back(At(kRosterFile, 1, "file is empty or not built into the game"));
    return;
  }
  if (lines[0].cells != kRosterColumns) {
    c.problems.push_back(At(kRosterFile, 1, "header must be the eight columns ID, ShortName, LongName, ImgName, "
                                            "ShortNameEn, LongNameEn, ShortNameCs, LongNameCs"));
    return;
  }
  // Columns go in before the rows, since the table refuses new columns once it has a row.
  for (const std::string& col : kRosterColumns) c.roster.AddColumn(col);
  std::set<std::string> keys;
  for (size_t i = 1; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (l.cells.size() != kRosterColumns.size()) {
      c.problems.push_back(At(kRosterFile, l.number,
                              "has " + std::to_string(l.cells.size()) + " cells, want " +
                                  std::to_string(kRosterColumns.size()) + " (tab-separated)"));
      // A row of the wrong width cannot be matched to the columns, so it is left out. The faults
      // found further down are reported but the row is kept.
      continue;
    }
    const std::string& key = l.cells[0];
    if (!IsUpperKey(key)) c.problems.push_back(At(kRosterFile, l.number, "ID \"" + key + "\" must be A-Z only"));
    // Both rows of a duplicate ID stay in the table. Lookups by ID find the first, while loops
    // over the rows meet the key twice.
    if (!keys.insert(key).second) c.problems.push_back(At(kRosterFile, l.number, "duplicate ID " + key));
    for (size_t col = 0; col < l.cells.size(); ++col)
      if (l.cells[col].empty())
        c.problems.push_back(At(kRosterFile, l.number, "empty " + kRosterColumns[col] + " of " + key));
    // The picture name follows from the ID: VELKA needs Images/sd_velka.
    const std::string wantImg = "Images/sd_" + Lower(key);
    if (l.cells[3] != wantImg)
      c.problems.push_back(At(kRosterFile, l.number, "ImgName of " + key + " must be " + wantImg));
    c.roster.AddRow(l.cells);
    c.rosterLines.push_back(l.number);
  }
}

// Builds the expected header group by group: ID, then the six Lv, six Color and six Count columns,
// 19 in all.
std::vector<std::string> AbilityColumns() {
  std::vector<std::string> cols = {"ID"};
  for (const char* group : {"Lv", "Color", "Count"})
    for (int s = 1; s <= kAbilitySlots; ++s) cols.push_back(group + std::to_string(s));
  return cols;
}

// Parses one row per character into the three maps, which are filled together so that a key found
// in orbLv is also in orbColor and orbCount. An empty text or a wrong header ends the work with a
// single problem, without also reporting each character as lacking a row.
void ReadAbilities(std::string_view text, CharaContent& c) {
  const std::vector<Line> lines = SplitTsv(text);
  if (lines.empty()) {
    c.problems.push_back(At(kAbilitiesFile, 1, "file is empty or not built into the game"));
    return;
  }
  const std::vector<std::string> columns = AbilityColumns();
  if (lines[0].cells != columns) {
    c.problems.push_back(At(kAbilitiesFile, 1, "header must be ID, Lv1..Lv6, Color1..Color6, Count1..Count6"));
    return;
  }
  // One row per character, in roster order, so the file reads alongside
  // the roster.
  std::optional<size_t> previous;
  for (size_t i = 1; i < lines.size(); ++i) {
    const Line& l = lines[i];
    auto problem = [&](const std::string& m) { c.problems.push_back(At(kAbilitiesFile, l.number, m)); };
    if (l.cells.size() != columns.size()) {
      problem("has " + std::to_string(l.cells.size()) + " cells, want " + std::to_string(columns.size()) +
              " (tab-separated)");
      continue;
    }
    const std::string& key = l.cells[0];
    const std::optional<size_t> index = c.roster.FindRow("ID", key);
    if (!index) {
      problem("ID " + key + " is not in " + kRosterFile);
      continue;
    }
    // The first stored row wins. A row dropped for an unreadable cell was never stored, so a later
    // row for the same key can still be accepted.
    if (c.orbLv.count(key)) {
      problem("second row for " + key);
      continue;
    }
    if (previous && *index < *previous)
      problem(key + " is out of roster order (it comes before " + c.roster.Cell(*previous, "ID") + ")");
    if (!previous || *index > *previous) previous = index;

    std::array<int, kAbilitySlots> lv{}, count{};
    std::array<ORB_KIND, kAbilitySlots> kind{};
    bool ok = true;
    for (int s = 0; s < kAbilitySlots; ++s) {
      // Cell 0 is the ID, so the groups begin at 1, 7 and 13. These offsets assume six slots and
      // must move if kAbilitySlots changes.
      const std::string& lvCell = l.cells[static_cast<size_t>(1 + s)];
      const std::string& kindCell = l.cells[static_cast<size_t>(7 + s)];
      const std::string& countCell = l.cells[static_cast<size_t>(13 + s)];
      const std::string slot = " of slot " + std::to_string(s + 1);
      if (!ParseInt(lvCell, lv[static_cast<size_t>(s)])) {
        ok = false;
        problem("threshold" + slot + " is not a number");
      }
      if (!ParseOrbKind(kindCell, kind[static_cast<size_t>(s)])) {
        ok = false;
        problem("orb kind" + slot + " \"" + kindCell + "\" is not BLUE, GREEN, PURPLE, RED, SILVER or GOLD");
      }
      if (!ParseInt(countCell, count[static_cast<size_t>(s)])) {
        ok = false;
        problem("amount" + slot + " is not a number");
      }
    }
    // All six slots are parsed first, so one pass names each unreadable cell. The bounds below
    // then see only real values.
    if (!ok) continue;
    for (int s = 0; s < kAbilitySlots; ++s) {
      const size_t u = static_cast<size_t>(s);
      const std::string slot = "slot " + std::to_string(s + 1) + " of " + key;
      if (lv[u] < 1 || lv[u] > 100) problem(slot + ": threshold " + std::to_string(lv[u]) + " is outside 1..100");
      if (s > 0 && lv[u] <= lv[u - 1]) problem(slot + ": thresholds must strictly increase along the row");
      // The sign chooses the meaning: a positive amount adds capacity, a negative one takes
      // seconds off the respawn time.
      const int a = count[u];
      if (a == 0) problem(slot + ": amount 0 does nothing");
      if (a > kCapacityMax)
        problem(slot + ": capacity +" + std::to_string(a) + " is above +" + std::to_string(kCapacityMax));
      if (a < 0) {
        const auto [shortest, longest] = kTimeRange[static_cast<size_t>(kind[u])];
        if (-a < shortest || -a > longest)
          problem(slot + ": " + OrbKindName(kind[u]) + " time " + std::to_string(a) + " is outside -" +
                  std::to_string(shortest) + "..-" + std::to_string(longest));
      }
    }
    // Stored even if a bound was broken above, so the figures include such rows.
    c.orbLv[key] = lv;
    c.orbColor[key] = kind;
    c.orbCount[key] = count;
  }
  // Looks from the roster side for characters that got no stored row, whether it was absent or
  // rejected. The problem points at the roster line because there may be no ability line to name.
  for (size_t r = 0; r < c.roster.rowCount(); ++r) {
    const std::string& key = c.roster.Cell(r, "ID");
    if (!c.orbLv.count(key))
      c.problems.push_back(At(kRosterFile, c.rosterLines[r], key + " has no valid row in " + kAbilitiesFile));
  }
}

// Finds the most used row and the use count of the next one in a single pass. Uses of 3, 5, 5 end
// with 5 on top and 5 as runner-up, so a tie shows as equal counts and the first row in map order
// stays on top. With an empty map top is left as it was.
template <class Row>
void TopTwo(const std::map<Row, int>& uses, Row& top, int& topUses, int& runnerUp) {
  topUses = runnerUp = 0;
  for (const auto& [row, n] : uses) {
    if (n > topUses) {
      runnerUp = topUses;
      topUses = n;
      top = row;
    } else if (n > runnerUp) {
      runnerUp = n;
    }
  }
}

}  // namespace

// Compares against OrbKindName for each kind, so the spelling is kept in one place. The match is
// case-sensitive, and out is untouched when nothing matches.
bool ParseOrbKind(std::string_view name, ORB_KIND& out) {
  for (int k = 0; k < kOrbKindCount; ++k) {
    if (name == OrbKindName(static_cast<ORB_KIND>(k))) {
      out = static_cast<ORB_KIND>(k);
      return true;
    }
  }
  return false;
}

const char* OrbKindName(ORB_KIND kind) {
  switch (kind) {
    case ORB_KIND::BLUE: return "BLUE";
    case ORB_KIND::GREEN: return "GREEN";
    case ORB_KIND::PURPLE: return "PURPLE";
    case ORB_KIND::RED: return "RED";
    case ORB_KIND::SILVER: return "SILVER";
    case ORB_KIND::GOLD: return "GOLD";
  }
  // Reached only by a value outside the named kinds.
  return "?";
}

CharaContent ReadCharaContent(std::string_view rosterText, std::string_view abilitiesText) {
  CharaContent c;
  ReadRoster(rosterText, c);
  // Without an accepted roster header every ability row would be reported as unknown, so the
  // second file is not read at all.
  if (c.roster.columnCount() > 0) ReadAbilities(abilitiesText, c);
  return c;
}

// Walks the roster rather than the maps, and skips characters without stored abilities, so rows
// can be lower than the roster size. Whole rows serve as map keys, which makes the number of
// distinct rows simply the map size.
AbilityFigures ComputeAbilityFigures(const CharaContent& c) {
  AbilityFigures f;
  std::map<std::array<int, kAbilitySlots>, int> lvRows, amountRows;
  std::map<std::array<ORB_KIND, kAbilitySlots>, int> kindRows;
  for (size_t r = 0; r < c.roster.rowCount(); ++r) {
    const std::string& key = c.roster.Cell(r, "ID");
    auto lv = c.orbLv.find(key);
    if (lv == c.orbLv.end()) continue;
    // at() would throw on a missing key; it relies on the reader filling the three maps together.
    const auto& kind = c.orbColor.at(key);
    const auto& count = c.orbCount.at(key);
    ++f.rows;
    ++lvRows[lv->second];
    ++kindRows[kind];
    ++amountRows[count];
    bool cap = false, time = false;
    for (int s = 0; s < kAbilitySlots; ++s) {
      const size_t u = static_cast<size_t>(s);
      const size_t k = static_cast<size_t>(kind[u]);
      f.thresholdValues.insert(lv->second[u]);
      // An amount of 0 counts as neither capacity nor time. A character with only zeros is in rows
      // but in none of the three groups below.
      if (count[u] > 0) {
        cap = true;
        ++f.capacitySlots;
        f.capacitySum[k] += count[u];
        f.capacityAmounts.insert(count[u]);
      } else if (count[u] < 0) {
        time = true;
        ++f.timeSlots;
        f.timeSum[k] += count[u];
        // The key keeps its minus sign, so the map begins with the longest reduction and ends with
        // the shortest.
        ++f.timeAmounts[k][count[u]];
      }
    }
    if (cap && time) ++f.mixed;
    else if (cap) ++f.capacityOnly;
    else if (time) ++f.timeOnly;
  }
  f.distinctThresholdRows = static_cast<int>(lvRows.size());
  f.distinctKindRows = static_cast<int>(kindRows.size());
  f.distinctAmountRows = static_cast<int>(amountRows.size());
  TopTwo(lvRows, f.topThresholdRow, f.topThresholdUses, f.runnerUpThresholdUses);
  TopTwo(amountRows, f.topAmountRow, f.topAmountUses, f.runnerUpAmountUses);
  return f;
}

std::vector<std::string> CheckAbilityFigures(const CharaContent& c) {
  std::vector<std::string> out;
  const AbilityFigures f = ComputeAbilityFigures(c);
  auto expect = [&](bool ok, const std::string& what) {
    if (!ok) out.push_back(At(kAbilitiesFile, 1, what));
  };
  auto num = [](int v) { return std::to_string(v); };

  if (c.roster.rowCount() > 0 && c.roster.Cell(0, "ID") != kFirstKey)
    out.push_back(At(kRosterFile, c.rosterLines[0], std::string("first character must be ") + kFirstKey));
  if (c.roster.rowCount() != kRosterRows)
    out.push_back(At(kRosterFile, c.rosterLines.empty() ? 1 : c.rosterLines.back(),
                     "roster has " + num(static_cast<int>(c.roster.rowCount())) + " characters, want " +
                         num(kRosterRows)));
  expect(f.rows == kRosterRows, "abilities for " + num(f.rows) + " characters, want " + num(kRosterRows));
  if (c.roster.rowCount() > 0) {
    const std::string& first = c.roster.Cell(0, "ID");
    auto lv = c.orbLv.find(first);
    // The test for end() comes first and guards the lookups after it, as the first character may
    // have no stored abilities.
    expect(lv != c.orbLv.end() && lv->second == kStarterThresholds && c.orbColor.at(first) == kStarterKinds &&
               c.orbCount.at(first) == kOnesAmounts,
           "first character must have thresholds 1,10,20,50,80,100, kinds BLUE..GOLD and +1 each");
  }
  if (c.roster.rowCount() > 4) {
    const std::string& fifth = c.roster.Cell(4, "ID");
    auto lv = c.orbLv.find(fifth);
    expect(lv != c.orbLv.end() && lv->second == kFifthThresholds && c.orbColor.at(fifth) == kFifthKinds &&
               c.orbCount.at(fifth) == kFifthAmounts,
           "fifth character must have thresholds 1,10,20,40,60,80, kinds RED,SILVER x3 and amounts "
           "+1,-120,+2,-300,+3,-600");
  }
  expect(f.thresholdValues == kThresholdValues,
         "threshold values used must be exactly 1,2,3,5,10,15,20,30,40,50,60,70,79,80,90,99,100");
  // The set is sorted, so its two ends are the smallest and largest amount. The emptiness test
  // must precede them.
  expect(!f.capacityAmounts.empty() && *f.capacityAmounts.begin() == kCapacityMin &&
             *f.capacityAmounts.rbegin() == kCapacityMax,
         "capacity amounts must run from +1 to +4");
  expect(f.capacitySlots == kCapacitySlots,
         num(f.capacitySlots) + " capacity slots, want " + num(kCapacitySlots));
  expect(f.timeSlots == kTimeSlots, num(f.timeSlots) + " time slots, want " + num(kTimeSlots));
  for (int k = 0; k < kOrbKindCount; ++k) {
    const size_t u = static_cast<size_t>(k);
    const std::string name = OrbKindName(static_cast<ORB_KIND>(k));
    expect(f.capacitySum[u] == kCapacitySum[u],
           name + " capacity sum +" + num(f.capacitySum[u]) + ", want +" + num(kCapacitySum[u]));
    expect(f.timeSum[u] == kTimeSum[u], name + " time sum " + num(f.timeSum[u]) + ", want " + num(kTimeSum[u]));
  }
  // Entries 0 and 1 are compared slot by slot as BLUE and GREEN; the loop below checks only the
  // two ends for the other kinds.
  expect(f.timeAmounts[0] == kBlueTimes, "BLUE must have exactly one time slot, of -1");
  expect(f.timeAmounts[1] == kGreenTimes, "GREEN time slots must be fifteen of -1 and one of -2");
  for (int k = 2; k < kOrbKindCount; ++k) {
    const size_t u = static_cast<size_t>(k);
    const auto& m = f.timeAmounts[u];
    const auto [shortest, longest] = kTimeRange[u];
    // For PURPLE, with a range of 2 to 20, the first key must be -20 and the last -2.
    expect(!m.empty() && m.begin()->first == -longest && m.rbegin()->first == -shortest,
           std::string(OrbKindName(static_cast<ORB_KIND>(k))) + " time amounts must run from -" + num(shortest) +
               " to -" + num(longest));
  }
  expect(f.distinctThresholdRows == kDistinctThresholdRows,
         num(f.distinctThresholdRows) + " distinct threshold rows, want " + num(kDistinctThresholdRows));
  expect(f.distinctKindRows == kDistinctKindRows,
         num(f.distinctKindRows) + " distinct kind rows, want " + num(kDistinctKindRows));
  expect(f.distinctAmountRows == kDistinctAmountRows,
         num(f.distinctAmountRows) + " distinct amount rows, want " + num(kDistinctAmountRows));
  // The runner-up test rules out a tie, in which map order alone would decide which row is on top.
  expect(f.topThresholdRow == kStarterThresholds && f.topThresholdUses == kStarterThresholdUses &&
             f.runnerUpThresholdUses < kStarterThresholdUses,
         "most common threshold row is " + RowText(f.topThresholdRow) + " (" + num(f.topThresholdUses) +
             " characters, next " + num(f.runnerUpThresholdUses) + "), want 1,10,20,50,80,100 used by exactly " +
             num(kStarterThresholdUses) + " and more than any other");
  expect(f.topAmountRow == kOnesAmounts && f.topAmountUses == kOnesAmountUses &&
             f.runnerUpAmountUses < kOnesAmountUses,
         "most common amount row is " + RowText(f.topAmountRow) + " (" + num(f.topAmountUses) +
             " characters, next " + num(f.runnerUpAmountUses) + "), want six times +1 used by exactly " +
             num(kOnesAmountUses) + " and more than any other");
  expect(f.capacityOnly == kCapacityOnly && f.timeOnly == kTimeOnly && f.mixed == kMixed,
         "characters with only capacity / only time / both: " + num(f.capacityOnly) + "/" + num(f.timeOnly) + "/" +
             num(f.mixed) + ", want " + num(kCapacityOnly) + "/" + num(kTimeOnly) + "/" + num(kMixed));
  return out;
}

std::vector<std::string> CheckCharaContent(std::string_view rosterText, std::string_view abilitiesText) {
  CharaContent c = ReadCharaContent(rosterText, abilitiesText);
  std::vector<std::string> out = c.problems;
  for (std::string& p : CheckAbilityFigures(c)) out.push_back(std::move(p));
  return out;
}

}  // namespace orb
