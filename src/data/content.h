#pragma once
// Reading and checking the character content: the roster table and the six
// ability slots of every character, both tab-separated files under
// assets/data/ that are built into the game. The game reads them once
// (CmnChara); --check-data and the tests run the same reader and then hold
// the abilities to the balance figures the game is tuned around.
// Problems read "file:line: message", in file order.
#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/orb_kind.h"
#include "data/data_table.h"

namespace orb {

inline constexpr const char* kRosterFile = "data/roster.tsv";
inline constexpr const char* kAbilitiesFile = "data/abilities.tsv";
inline constexpr int kAbilitySlots = 6;

struct CharaContent {
  DataTable roster{"TableChara"};
  std::vector<int> rosterLines;  // file line of each table row
  std::map<std::string, std::array<int, kAbilitySlots>> orbLv;
  std::map<std::string, std::array<ORB_KIND, kAbilitySlots>> orbColor;
  std::map<std::string, std::array<int, kAbilitySlots>> orbCount;
  std::vector<std::string> problems;
};

// Reads both files. Rows of the wrong shape are left out and reported; rows
// that break a bound are kept and reported, so the game still starts and
// --check-data names every fault.
CharaContent ReadCharaContent(std::string_view rosterText, std::string_view abilitiesText);

// The shape of the ability content, computed over all characters with every
// slot active.
struct AbilityFigures {
  int rows = 0;
  std::set<int> thresholdValues;
  std::set<int> capacityAmounts;
  int capacitySlots = 0;
  int timeSlots = 0;
  std::array<int, kOrbKindCount> capacitySum{};
  std::array<int, kOrbKindCount> timeSum{};
  // Per kind: time amount (negative seconds) to the number of slots.
  std::array<std::map<int, int>, kOrbKindCount> timeAmounts{};
  int distinctThresholdRows = 0;
  int distinctKindRows = 0;
  int distinctAmountRows = 0;
  // The most common threshold and amount rows, their uses, and the uses of
  // the next most common one (0 when there is none).
  std::array<int, kAbilitySlots> topThresholdRow{};
  int topThresholdUses = 0;
  int runnerUpThresholdUses = 0;
  std::array<int, kAbilitySlots> topAmountRow{};
  int topAmountUses = 0;
  int runnerUpAmountUses = 0;
  int capacityOnly = 0;
  int timeOnly = 0;
  int mixed = 0;
};

AbilityFigures ComputeAbilityFigures(const CharaContent& content);

// The shipped figures (roster size, first and fifth rows, sums, counts);
// one problem per figure that differs.
std::vector<std::string> CheckAbilityFigures(const CharaContent& content);

// ReadCharaContent's problems followed by CheckAbilityFigures'.
std::vector<std::string> CheckCharaContent(std::string_view rosterText, std::string_view abilitiesText);

// Orb kind by its name in the files ("BLUE" ... "GOLD"); false if unknown.
bool ParseOrbKind(std::string_view name, ORB_KIND& out);
const char* OrbKindName(ORB_KIND kind);

}  // namespace orb
