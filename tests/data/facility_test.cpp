/*
 * Checks the shrine facilities' number tables and the lookups built on them. The cost and
 * production tables are tested first on their own: costs grow by a truncated 6/5 per level, and
 * production grows by a step that doubles every twenty levels. The production tests then write
 * levels into an in-memory preference store under the facility keys and read back sums per orb
 * kind, so they depend on both the tables and the catalogue's grouping. The last tests pin names,
 * catalogue order and picture thresholds. The facility index ties these together: position f means
 * the same facility in the tables, the catalogue and the arrays written out here.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/facility.h"
#include "platform/prefs.h"

namespace orb {
namespace {

// Entry n is the price of going from level n - 1 to n. Each one is the previous price times 6 / 5
// in integer arithmetic: 144 * 6 / 5 gives 172, not 172.8, and the next step starts from 172 and
// gives 206. Computing 100 * 1.2^n and rounding at the end would drift away from these numbers.
TEST(CostTable, TruncatesAtEveryStep) {
  const auto& toro = CmnCostTable::cost_toro();
  const int64_t head[] = {0, 100, 120, 144, 172, 206};
  for (size_t n = 0; n < std::size(head); ++n) EXPECT_EQ(toro[n], head[n]) << "n=" << n;
  EXPECT_EQ(toro[10], 511);
  EXPECT_EQ(toro[50], 748024);
  EXPECT_EQ(toro[100], 6807320305LL);
  EXPECT_EQ(toro[101], -1);
  EXPECT_EQ(CmnCostTable::cost_aksic()[100], 69014933154270LL);
  // The truncation carries, so doubling the first price does not double
  // every later one.
  EXPECT_EQ(CmnCostTable::cost_komagitsune()[10], 1031954);
  EXPECT_EQ(2 * CmnCostTable::cost_dashi()[10], 1031952);
}

// Index 0 holds 0 and index 101 holds -1, the mark for no next level, so real prices run from 1 to
// 100. Code that reads a price must handle -1 before comparing it with a balance.
TEST(CostTable, EveryFacilityStartsAtItsPriceAndEndsWithNoNextLevel) {
  const int64_t first[] = {100, 500, 1000, 10000, 20000, 50000, 100000, 200000, 300000, 400000, 500000, 1000000};
  for (int f = 0; f < kFacilityCount; ++f) {
    const auto& t = CmnCostTable::ByIndex(f);
    EXPECT_EQ(t[0], 0) << f;
    EXPECT_EQ(t[1], first[f]) << f;
    EXPECT_EQ(t[101], -1) << f;
    // ASSERT leaves the test at the first broken step instead of reporting up to 99 of them for
    // one table.
    for (size_t n = 2; n <= 100; ++n) ASSERT_EQ(t[n], t[n - 1] * 6 / 5) << f << " n=" << n;
  }
  // Comparing addresses shows that the named accessor and the index return the same table object,
  // not two equal copies.
  EXPECT_EQ(&CmnCostTable::cost_toro(), &CmnCostTable::ByIndex(0));
  EXPECT_EQ(&CmnCostTable::cost_aksic(), &CmnCostTable::ByIndex(11));
}

// Levels 1 to 20 add one step each, 21 to 40 two, 41 to 60 four, then eight and sixteen. For a
// step of 10 that gives 200 at level 20, 220 at 21, 200 + 20 * 20 = 600 at 40, and 6200 at 100.
TEST(ProdTable, StepDoublesEveryTwentyLevels) {
  const auto& toro = CmnProdTable::prod_toro();
  EXPECT_EQ(toro[0], 0);
  EXPECT_EQ(toro[1], 10);
  EXPECT_EQ(toro[20], 200);
  EXPECT_EQ(toro[21], 220);
  EXPECT_EQ(toro[40], 600);
  EXPECT_EQ(toro[100], 6200);
  EXPECT_EQ(CmnProdTable::prod_aksic()[100], 310000000);
  const int32_t steps[] = {10, 50, 100, 800, 1600, 3500, 6000, 10000, 15000, 50000, 100000, 500000};
  for (int f = 0; f < kFacilityCount; ++f) {
    const auto& t = CmnProdTable::ByIndex(f);
    // The factors are running totals of 20 levels per band: 20, 20 + 40 = 60, 60 + 80 = 140, 140 +
    // 160 = 300, 300 + 320 = 620.
    EXPECT_EQ(t[20], 20 * steps[f]);
    EXPECT_EQ(t[40], 60 * steps[f]);
    EXPECT_EQ(t[60], 140 * steps[f]);
    EXPECT_EQ(t[80], 300 * steps[f]);
    EXPECT_EQ(t[100], 620 * steps[f]);
  }
  EXPECT_EQ(&CmnProdTable::prod_komazitsume(), &CmnProdTable::ByIndex(7));
}

// GoogleTest builds a new fixture for each test, so the store starts empty and levels set in one
// test can't leak into another.
class ProductionTest : public ::testing::Test {
 protected:
  void SetAll(int level) {
    for (const auto& f : CmnFacility::Catalogue()) prefs.SetInt(f.key, level);
  }
  platform::MemoryPrefs prefs;
};

TEST_F(ProductionTest, NewGameHasOnlyTheLantern) {
  prefs.SetInt("FCLT_TORO", 1);
  EXPECT_EQ(CmnFacility::getProdOrbBlue(prefs), 10);
  EXPECT_EQ(CmnFacility::getProdOrbGreen(prefs), 0);
  EXPECT_EQ(CmnFacility::getProdOrbPurple(prefs), 0);
  EXPECT_EQ(CmnFacility::getProdOrbRed(prefs), 0);
  EXPECT_EQ(CmnFacility::getProdOrbSilver(prefs), 0);
  EXPECT_EQ(CmnFacility::getProdOrbGold(prefs), 0);
  EXPECT_EQ(CmnFacility::getProdPointAll(prefs), 10);
}

// A missing lantern key and a stored 0 are different states. Missing counts as level 1 for
// production but as level 0 for the cost lookup; a stored 0 produces nothing. Other facilities,
// such as the offering box here, read as 0 when missing.
TEST_F(ProductionTest, MissingLanternReadsAsLevelOneButCostsFromZero) {
  EXPECT_EQ(CmnFacility::GetLevel(prefs, "FCLT_TORO"), 1);
  EXPECT_EQ(CmnFacility::GetLevelForCost(prefs, "FCLT_TORO"), 0);
  EXPECT_EQ(CmnFacility::GetLevel(prefs, "FCLT_SAISENBOX"), 0);
  EXPECT_EQ(CmnFacility::getProdOrbBlue(prefs), 10);
  prefs.SetInt("FCLT_TORO", 0);
  EXPECT_EQ(CmnFacility::getProdOrbBlue(prefs), 0);
}

TEST_F(ProductionTest, LanternAroundTheFirstDoubling) {
  prefs.SetInt("FCLT_TORO", 20);
  EXPECT_EQ(CmnFacility::getProdPointByKey(prefs, "FCLT_TORO"), 200);
  prefs.SetInt("FCLT_TORO", 21);
  EXPECT_EQ(CmnFacility::getProdPointByKey(prefs, "FCLT_TORO"), 220);
}

// Each sum is 620 times the steps of that kind's facilities: blue is 620 * (10 + 50 + 100) =
// 99200, and red is 620 * (10000 + 15000) = 15500000. The total is the sum of the six kinds.
TEST_F(ProductionTest, EveryFacilityAtLevel100) {
  SetAll(100);
  EXPECT_EQ(CmnFacility::getProdOrbBlue(prefs), 99200);
  EXPECT_EQ(CmnFacility::getProdOrbGreen(prefs), 1488000);
  EXPECT_EQ(CmnFacility::getProdOrbPurple(prefs), 5890000);
  EXPECT_EQ(CmnFacility::getProdOrbRed(prefs), 15500000);
  EXPECT_EQ(CmnFacility::getProdOrbSilver(prefs), 93000000);
  EXPECT_EQ(CmnFacility::getProdOrbGold(prefs), 310000000);
  EXPECT_EQ(CmnFacility::getProdPointAll(prefs), 425977200);
  for (int k = 0; k < kOrbKindCount; ++k) EXPECT_GT(CmnFacility::getProdOrb(prefs, static_cast<ORB_KIND>(k)), 0);
}

TEST_F(ProductionTest, EachKindSumsItsOwnFacilities) {
  // Without this line the missing key would read as level 1 and add 10 to the blue sum.
  prefs.SetInt("FCLT_TORO", 0);
  prefs.SetInt("FCLT_CHOZU", 2);         // 200
  prefs.SetInt("FCLT_ISHITORO", 1);      // 1,600
  prefs.SetInt("FCLT_KOMAGITSUNE", 21);  // 20 steps + 2 steps of 10,000
  prefs.SetInt("FCLT_SHIMENAWA", 1);     // 15,000
  EXPECT_EQ(CmnFacility::getProdOrbBlue(prefs), 200);
  EXPECT_EQ(CmnFacility::getProdOrbGreen(prefs), 1600);
  EXPECT_EQ(CmnFacility::getProdOrbRed(prefs), 220000 + 15000);
  EXPECT_EQ(CmnFacility::getProdOrbGold(prefs), 0);
}

// Levels are clamped on reading: 5000 produces what level 100 does, and -3 produces what level 0
// does. An unknown key yields 0.
TEST_F(ProductionTest, DamagedLevelsStayInsideTheTable) {
  prefs.SetInt("FCLT_AKSIC", 5000);
  EXPECT_EQ(CmnFacility::getProdOrbGold(prefs), 310000000);
  prefs.SetInt("FCLT_AKSIC", -3);
  EXPECT_EQ(CmnFacility::getProdOrbGold(prefs), 0);
  EXPECT_EQ(CmnFacility::getProdPointByKey(prefs, "FCLT_NOPE"), 0);
}

TEST(FacilityNames, ByLanguageAndUnknownKeys) {
  EXPECT_EQ(CmnFacility::getFcltyName("FCLT_AKSIC", Language::jp), "ｱｶｼｯｸﾚｺｰﾄﾞ");
  EXPECT_EQ(CmnFacility::getFcltyName("FCLT_AKSIC", Language::en), "Akashic records");
  EXPECT_EQ(CmnFacility::getFcltyName("FCLT_AKSIC", Language::ct), "阿卡什记录");
  EXPECT_EQ(CmnFacility::getFcltyName("FCLT_TORO", Language::cs), "灯笼");
  EXPECT_EQ(CmnFacility::getFcltyName("FCLT_SHIMENAWA", Language::jp), "しめ縄");
  EXPECT_EQ(CmnFacility::getFcltyName("", Language::en), "???");
  EXPECT_EQ(CmnFacility::getFcltyName("fclt_toro", Language::jp), "???");
}

// The order matters beyond display, because IndexOf must return the position that the cost and
// production tables use. Reordering the catalogue alone would pair facilities with the wrong
// numbers.
TEST(FacilityCatalogue, ListOrderKindsAndPictures) {
  const char* keys[] = {"FCLT_TORO",        "FCLT_SAISENBOX", "FCLT_CHOZU",    "FCLT_OMIKUJI",
                        "FCLT_ISHITORO",    "FCLT_KOMAINU",   "FCLT_DASHI",    "FCLT_KOMAGITSUNE",
                        "FCLT_SHIMENAWA",   "FCLT_OMIKOSHI",  "FCLT_OBELISK",  "FCLT_AKSIC"};
  const int kinds[] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5};
  for (int f = 0; f < kFacilityCount; ++f) {
    const auto& info = CmnFacility::Catalogue()[static_cast<size_t>(f)];
    EXPECT_STREQ(info.key, keys[f]);
    EXPECT_EQ(static_cast<int>(info.kind), kinds[f]) << keys[f];
    EXPECT_EQ(CmnFacility::IndexOf(keys[f]), f);
  }
  EXPECT_STREQ(CmnFacility::Catalogue()[1].listPicture, "Images/fclt_saisenbox");
  EXPECT_EQ(CmnFacility::IndexOf("FCLT_"), -1);
}

// A picture shows once the level reaches its threshold. Picture indexes count from 0 while the
// names count from 1, so index 0 gives the name ending in 1 and index 5 the one ending in 6.
TEST(PictureThresholds, OfferingBoxAtLevel25ShowsTwoOfThree) {
  const auto& lv = CmnFacility::mapDispFcltLv().at("FCLT_SAISENBOX");
  ASSERT_EQ(lv.size(), 3u);
  std::vector<std::string> shown;
  for (size_t i = 0; i < lv.size(); ++i)
    if (25 >= lv[i]) shown.push_back(CmnFacility::DispPictureName("FCLT_SAISENBOX", static_cast<int>(i)));
  EXPECT_EQ(shown, (std::vector<std::string>{"ImageFcltSaisenBox1", "ImageFcltSaisenBox2"}));
  EXPECT_EQ(CmnFacility::mapDispFcltLv().size(), 12u);
  EXPECT_EQ(CmnFacility::mapDispFcltLv().at("FCLT_TORO"), (std::vector<int>{1, 20, 40, 60, 70, 80}));
  EXPECT_EQ(CmnFacility::DispPictureName("FCLT_KOMAGITSUNE", 5), "ImageFcltKomagitsune6");
}

}  // namespace
}  // namespace orb
