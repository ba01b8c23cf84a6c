// The level-100 rules: who sits where in the pyramid, the claim list, and
// the reward table's ranges and chances.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "data/lv100.h"

namespace orb {
namespace {

using Chara = CmnLv100::Chara;

std::vector<std::string> Keys(const std::vector<Chara>& v) {
  std::vector<std::string> out;
  for (const auto& c : v) out.push_back(c.first);
  return out;
}

TEST(Lv100Pyramid, SevenInTheFirstBandShowTheSixHighestLowestFirst) {
  const auto p = CmnLv100::FillPyramid(
      {{"A", 120}, {"B", 190}, {"C", 100}, {"D", 150}, {"E", 150}, {"F", 199}, {"G", 130}});
  EXPECT_EQ(Keys(p[0].shown), (std::vector<std::string>{"A", "G", "D", "E", "B", "F"})) << "equal levels keep roster order";
  EXPECT_EQ(Keys(p[0].hidden), (std::vector<std::string>{"C"}));
  for (size_t i = 1; i < p.size(); ++i) EXPECT_TRUE(p[i].shown.empty() && p[i].hidden.empty()) << i;
}

TEST(Lv100Pyramid, FreeSlotsTakeTheLowestOfHigherBands) {
  struct Case {
    const char* what;
    std::vector<Chara> all;
    std::vector<std::vector<std::string>> shown;  // per panel from the bottom, until the last non-empty one
  };
  const Case cases[] = {
      {"one at 100", {{"A", 100}}, {{"A"}}},
      {"150 and 950 share the bottom", {{"A", 950}, {"B", 150}}, {{"B", "A"}}},
      {"a full bottom band keeps its own", {{"A", 110}, {"B", 120}, {"C", 130}, {"D", 140}, {"E", 150}, {"F", 160},
                                            {"G", 1000}}, {{"A", "B", "C", "D", "E", "F"}, {"G"}}},
      {"the lowest of the rest moves down first", {{"A", 500}, {"B", 300}, {"C", 1000}, {"D", 700}, {"E", 600},
                                                   {"F", 800}, {"G", 900}},
       {{"B", "A", "E", "D", "F", "G"}, {"C"}}},
  };
  for (const Case& c : cases) {
    const auto p = CmnLv100::FillPyramid(c.all);
    for (size_t i = 0; i < p.size(); ++i) {
      const std::vector<std::string> want = i < c.shown.size() ? c.shown[i] : std::vector<std::string>{};
      EXPECT_EQ(Keys(p[i].shown), want) << c.what << ", panel " << i;
    }
  }
}

TEST(Lv100Claims, ListRepairLookupAndUpdate) {
  EXPECT_EQ(CmnLv100::RepairButtonDate(",VELKA,20240101,,PONTA,2023"), ",VELKA,20240101");
  EXPECT_EQ(CmnLv100::RepairButtonDate(",VELKA,20240101"), ",VELKA,20240101");
  EXPECT_EQ(CmnLv100::RepairButtonDate(",,"), "");
  const auto claims = CmnLv100::SplitClaims(",VELKA,20240101,PONTA,20231231");
  EXPECT_EQ(CmnLv100::ClaimDate(claims, "VELKA"), "20240101");
  EXPECT_EQ(CmnLv100::ClaimDate(claims, "PONTA"), "20231231");
  EXPECT_EQ(CmnLv100::ClaimDate(claims, "TENGU"), "19000101");
  // A key at position 0 is not a claim.
  EXPECT_EQ(CmnLv100::ClaimDate(CmnLv100::SplitClaims("VELKA,20240101"), "VELKA"), "19000101");
  EXPECT_EQ(CmnLv100::WithClaim("", "VELKA", "20240101"), ",VELKA,20240101");
  EXPECT_EQ(CmnLv100::WithClaim(",VELKA,20231231,PONTA,20231230", "VELKA", "20240101"),
            ",VELKA,20240101,PONTA,20231230");
  EXPECT_EQ(CmnLv100::WithClaim(",VELKA,20231231", "PONTA", "20240101"), ",VELKA,20231231,PONTA,20240101");
}

// Whatever a database tool left in the list, a claim recorded in it is found
// there the same day, and a second claim that day adds nothing: otherwise
// the character is paid again at every opening and the list grows each time.
TEST(Lv100Claims, AClaimIsFoundAgainInAnyStoredList) {
  const char* lists[] = {
      "",
      ",VELKA,20231231",
      "VELKA,20231231",                  // no empty first entry
      "VELKA",                           // the key alone, at position 0
      ",VELKA",                          // the key with no date after it
      "VELKA,20231231,VELKA,20231230",   // listed twice, the first at position 0
      ",PONTA,VELKA,20231231",           // pairs out of step
      ",,,",
  };
  for (const char* stored : lists) {
    SCOPED_TRACE(stored);
    const std::string once = CmnLv100::WithClaim(stored, "VELKA", "20240101");
    EXPECT_EQ(CmnLv100::ClaimDate(CmnLv100::SplitClaims(once), "VELKA"), "20240101") << once;
    EXPECT_EQ(CmnLv100::WithClaim(once, "VELKA", "20240101"), once);
  }
}

TEST(Lv100Claims, PanelLevelComesFromTheParentName) {
  EXPECT_EQ(CmnLv100::PanelLevelOfName("ImageLv100_Panel"), 100);
  EXPECT_EQ(CmnLv100::PanelLevelOfName("ImageLv1000_Panel"), 1000);
  EXPECT_EQ(CmnLv100::PanelLevelOfName("ImageLv150_Panel"), 0);
  EXPECT_EQ(CmnLv100::PanelLevelOfName("Content"), 0);
  const auto r = CmnLv100::DrawReward(0, [](int lo, int) { return lo; });
  EXPECT_EQ(r.tickets + r.gold + r.silver + r.red, 0);
}

// Many seeded draws per panel: every amount stays in its range, every end
// of a range occurs, and the ticket bonuses come at their chances.
TEST(Lv100Rewards, RangesAndTicketChancesPerPanel) {
  struct Row {
    int lv;
    int tickets[2], gold[2], silver[2], red[2];
    double meanTickets;  // base + P(c) + P(d)
  };
  const Row rows[] = {
      {100, {1, 3}, {1, 1}, {1, 2}, {3, 5}, 1 + 0.50 + 0.05}, {200, {1, 3}, {1, 2}, {1, 3}, {3, 6}, 1 + 0.80 + 0.10},
      {300, {1, 3}, {1, 3}, {2, 3}, {4, 6}, 1 + 0.80 + 0.20}, {400, {2, 3}, {1, 4}, {2, 4}, {4, 7}, 2.20},
      {500, {2, 3}, {2, 4}, {3, 4}, {5, 7}, 2.50},            {600, {2, 3}, {2, 5}, {3, 5}, {5, 8}, 2.80},
      {700, {3, 4}, {3, 5}, {4, 5}, {6, 8}, 3.20},            {800, {3, 4}, {3, 6}, {4, 6}, {6, 9}, 3.50},
      {900, {3, 4}, {4, 7}, {5, 6}, {7, 9}, 3.80},            {1000, {4, 5}, {5, 7}, {6, 8}, {8, 10}, 4.20},
  };
  std::mt19937_64 rng(42);
  auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  constexpr int kDraws = 20000;
  for (const Row& row : rows) {
    std::map<int, int> seen[4];
    double tickets = 0;
    for (int i = 0; i < kDraws; ++i) {
      const auto r = CmnLv100::DrawReward(row.lv, uniform);
      ++seen[0][r.tickets], ++seen[1][r.gold], ++seen[2][r.silver], ++seen[3][r.red];
      tickets += r.tickets;
    }
    const int* ranges[4] = {row.tickets, row.gold, row.silver, row.red};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(seen[k].begin()->first, ranges[k][0]) << row.lv << " item " << k;
      EXPECT_EQ(seen[k].rbegin()->first, ranges[k][1]) << row.lv << " item " << k;
    }
    // Orb amounts are uniform: each value within 10 % of its share.
    for (int k = 1; k < 4; ++k) {
      const double share = double(kDraws) / (ranges[k][1] - ranges[k][0] + 1);
      for (const auto& [v, n] : seen[k]) EXPECT_NEAR(n, share, share * 0.1) << row.lv << " item " << k << " = " << v;
    }
    // The mean ticket count: standard error below 0.006 at 20,000 draws.
    EXPECT_NEAR(tickets / kDraws, row.meanTickets, 0.03) << row.lv;
  }
}

}  // namespace
}  // namespace orb
