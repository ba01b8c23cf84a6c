#pragma once
// The character screens' rules that need no screen: the list's two orders,
// what a slot and the detail dialog show for a level and an affection, and
// what a tap on the main character pays.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/lang.h"

namespace orb::chara {

// Roster keys in roster order.
std::vector<std::string> StandardOrder();
// Roster keys by level, highest first; equal levels keep roster order, so
// the characters not owned yet close the list in roster order.
std::vector<std::string> LevelOrder(const std::function<int(const std::string&)>& levelOf);

// The list is rows of four slots, with a row to spare when the roster fills
// its last row exactly (95 characters: 24 rows, one empty slot).
constexpr int kSlotsPerRow = 4;
int RowCount(int characters);

// Affection gauge: the fill (0..1) and whether the heart is full.
float GaugeFill(int64_t affection);
bool HeartFull(int64_t affection);

// Flag m (1..10) of the detail dialog shows one full hundred of levels.
constexpr int kFlags = 10;
bool FlagShown(int level, int m);

// One ability row of the detail dialog: its level text, orb picture and
// description; `unlocked` says whether the character's level has reached it.
struct AbilityRow {
  std::string levelText;
  std::string picture;
  std::string description;
  bool unlocked = false;
};
// `threshold` -1 marks an empty row. `kind` is the orb kind's number (0..5);
// any other gives the blank picture. A negative amount shortens the kind's
// respawn time by that many seconds, a positive one raises its capacity.
AbilityRow Ability(int threshold, int kind, int amount, int level, Language lang);
// The picture shown where there is nothing to show.
inline constexpr const char* kBlankPicture = "Images/ui_blank";

// The main character as the game uses it: the stored key, or the default
// character when the roster does not hold it (an edited store), as the play
// screen shows it.
std::string ValidMainChara(const std::string& stored);

// Critical chance of a tap at affection L: 0.5 % below 5,000 taps, L / 1,000,000
// up to 500,000 taps, 50 % from there on.
double CriticalChance(int64_t affection);
// A tap is critical when the uniform draw u in [0, 1] is at most the chance.
inline bool IsCriticalTap(double u, int64_t affection) { return u <= CriticalChance(affection); }
// Points of one tap on a main character at `level`: level x 10, doubled on a
// critical tap. A level below 0 (an edited store) pays nothing rather than
// taking points away.
int64_t TapPoints(int level, bool critical);

}  // namespace orb::chara
