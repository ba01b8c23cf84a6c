// How often each character comes up, over many draws from fixed seeds: the
// main character 8 in 102 per one-draw and 9 in 103 per draw of a ten-draw,
// every other character 1 in 102 (1 in 103). A chi-squared test over the 95
// characters at the 0.1 % level (94 degrees of freedom: 142.2) would catch a
// bonus of the wrong size, a bonus given to the wrong character, or any
// character left out or favoured.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "characters/gacha_draw.h"
#include "data/chara.h"
#include "platform/prefs.h"

namespace orb {
namespace {

constexpr double kChiSquared94At001 = 142.2;

struct Rates {
  int draws = 0;
  std::vector<int> hits;
};

// `presses` presses of `count` draws on a game whose main character is `main`.
Rates Draw(uint64_t seed, int count, const std::string& main, int presses) {
  platform::MemoryPrefs game;
  game.SetString("main_chara", main);
  std::mt19937_64 rng(seed);
  Rates r;
  r.hits.assign(CmnChara::tableChara().rowCount(), 0);
  for (int p = 0; p < presses; ++p) {
    const GachaDraw d = DrawCharacters(game, rng, count, count);
    for (const GachaResult& res : d.results) ++r.hits[static_cast<size_t>(res.row)];
    r.draws += static_cast<int>(d.results.size());
  }
  return r;
}

double ChiSquared(const Rates& r, int mainRow, int bonus) {
  const int rows = static_cast<int>(r.hits.size());
  const double total = rows + bonus;
  double chi = 0;
  for (int i = 0; i < rows; ++i) {
    const double expected = r.draws * (i == mainRow ? 1.0 + bonus : 1.0) / total;
    const double d = r.hits[static_cast<size_t>(i)] - expected;
    chi += d * d / expected;
  }
  return chi;
}

TEST(GachaRates, EveryCharacterAtItsRate) {
  ASSERT_EQ(CmnChara::tableChara().rowCount(), 95u);
  struct Case {
    int count;
    const char* main;
    int bonus;
    int presses;
  } cases[] = {
      {1, "VELKA", 7, 204000},
      {10, "VELKA", 8, 20600},
      {1, "KAPPA", 7, 204000},
      {10, "YUKIONNA", 8, 20600},
  };
  for (const Case& c : cases) {
    for (const uint64_t seed : {20240101u, 7u, 99991u}) {
      SCOPED_TRACE(std::to_string(c.count) + "-draw, main " + c.main + ", seed " + std::to_string(seed));
      const Rates r = Draw(seed, c.count, c.main, c.presses);
      const int mainRow = MainCharaRow(c.main);
      EXPECT_LT(ChiSquared(r, mainRow, c.bonus), kChiSquared94At001);
      // The bonus shows on its own, not only in the sum.
      const double share = static_cast<double>(r.hits[static_cast<size_t>(mainRow)]) / r.draws;
      EXPECT_NEAR(share, (1.0 + c.bonus) / (95 + c.bonus), 0.003);
    }
  }
}

TEST(GachaRates, TheTestTellsTheTwoBonusesApart) {
  // One-draws measured against the ten-draw's rate must fail: the test has the power it claims.
  const Rates r = Draw(20240101u, 1, "VELKA", 204000);
  EXPECT_GT(ChiSquared(r, 0, 8), kChiSquared94At001);
  EXPECT_GT(ChiSquared(r, 1, 7), kChiSquared94At001) << "the bonus belongs to the main character";
}

TEST(GachaLevels, OneLevelADrawUpToTheCap) {
  struct Case {
    int stored;
    int next;
  } cases[] = {{0, 1}, {1, 2}, {99, 100}, {999, 1000}, {1000, 1000}, {123456, 1000}, {-3, 1}};
  for (const Case& c : cases) EXPECT_EQ(NextGachaLevel(c.stored), c.next) << c.stored;
}

TEST(GachaLevels, ACharacterDrawnAgainInOnePressRisesAgain) {
  // Across many presses every repeat within a press must count on from the level before it.
  platform::MemoryPrefs game;
  game.SetInt("LEVEL_VELKA", 998);
  std::mt19937_64 rng(5);
  int repeats = 0;
  for (int p = 0; p < 400; ++p) {
    const GachaDraw d = DrawCharacters(game, rng, kTenDraws, 10);
    std::map<std::string, int> last;
    for (const GachaResult& r : d.results) {
      auto it = last.find(r.key);
      const int before = it == last.end() ? CmnChara::GetLevel(game, r.key) : it->second;
      repeats += it != last.end();
      EXPECT_EQ(r.level, NextGachaLevel(before)) << r.key;
      EXPECT_EQ(r.gold, r.level == kGachaMaxLevel);
      last[r.key] = r.level;
    }
    EXPECT_EQ(d.ticketsLeft, 0);
  }
  EXPECT_GT(repeats, 0);
}

}  // namespace
}  // namespace orb
