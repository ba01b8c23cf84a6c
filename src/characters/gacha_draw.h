#pragma once
// The rules of a draw, apart from any screen: which character comes up, the
// level it reaches, what it unlocks and what a capped character pays.
//
// Every draw picks r uniformly from 0 <= r < N + bonus, N the roster's rows:
// below N it is roster row r, otherwise the main character. A one-draw has
// 7 extra chances, each of a ten-draw's draws 8, so with 95 rows the main
// character comes up with 8/102 (9/103) and every other with 1/102 (1/103).
// Each draw raises the drawn character one level, to at most 1000; a draw at
// level 1000 pays the points of one gold orb instead.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/game_model.h"

namespace orb::platform {
class PrefStore;
}  // namespace orb::platform

namespace orb {

inline constexpr int kGachaMaxLevel = 1000;
inline constexpr int kOneDrawBonus = 7;
inline constexpr int kTenDrawBonus = 8;
inline constexpr int kTenDraws = 10;

struct GachaResult {
  int row = 0;          // roster row
  std::string key;      // roster key
  std::string picture;  // the row's ImgName
  int level = 0;        // the level this draw reached
  bool gold = false;    // at the cap: one gold orb's points paid
  int64_t goldPoints = 0;
  int abilitySlot = -1; // the ability slot whose threshold `level` is, or -1
};

struct GachaDraw {
  std::vector<GachaResult> results;
  // Every level written and the tickets spent; the caller adds the gold
  // bonus where its scene keeps the score, and commits it as one.
  ModelChange change;
  int ticketsLeft = 0;
  int64_t goldPoints = 0;  // the bonus of all results together
};

// A roster row for one draw: uniform over rows + bonus, the bonus chances
// going to `mainRow`.
int ChooseGachaRow(std::mt19937_64& rng, int rows, int bonus, int mainRow);

// The level after one draw of a character stored at `stored` (anything
// outside 0..1000 in an edited store is taken as the nearest end).
int NextGachaLevel(int stored);

// The ability slot (0..5) whose threshold is exactly `level`, or -1.
int AbilitySlotAt(const std::string& key, int level);

// Roster row of the main character `key`; row 0 (the default character) for
// a key the roster does not hold.
int MainCharaRow(const std::string& key);

// The result of roster row `row` reached at `level`.
GachaResult MakeGachaResult(int row, int level);

// `count` draws (1 or 10) on the game in `game`: its levels, its main
// character and its gold-orb production. A character drawn twice rises
// twice, and each result shows the level its own draw reached. `tickets` is
// what the player holds; the change spends `count` of them.
GachaDraw DrawCharacters(const platform::PrefStore& game, std::mt19937_64& rng, int count, int tickets);

}  // namespace orb
