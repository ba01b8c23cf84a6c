// The character rules without a screen, and how often a tap on the main
// character is doubled, measured through the play screen.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "characters/chara_rules.h"
#include "support/game_fixture.h"

namespace orb {
namespace {

TEST(CharaRules, CriticalChanceFollowsAffectionBetweenItsFloorAndCap) {
  struct Case {
    int64_t affection;
    double chance;
  };
  const Case cases[] = {
      {std::numeric_limits<int64_t>::min(), 0.005}, {-1, 0.005}, {0, 0.005}, {4999, 0.005}, {5000, 0.005},
      {5001, 0.005001}, {100000, 0.1}, {499999, 0.499999}, {500000, 0.5}, {std::numeric_limits<int64_t>::max(), 0.5},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(chara::CriticalChance(c.affection), c.chance) << c.affection;
  // A draw equal to the chance is critical; the smallest draw above it is not.
  EXPECT_TRUE(chara::IsCriticalTap(0.1, 100000));
  EXPECT_FALSE(chara::IsCriticalTap(std::nextafter(0.1, 1.0), 100000));
  EXPECT_TRUE(chara::IsCriticalTap(0.0, 0));
  EXPECT_FALSE(chara::IsCriticalTap(1.0, std::numeric_limits<int64_t>::max()));
}

TEST(CharaRules, TapPointsAreTenALevelAndDoubleOnACriticalTap) {
  struct Case {
    int level;
    bool critical;
    int64_t points;
  };
  const Case cases[] = {{37, false, 370}, {37, true, 740}, {1, false, 10}, {1000, true, 20000}, {0, true, 0},
                        {-3, false, 0}, {std::numeric_limits<int>::max(), true, int64_t{std::numeric_limits<int>::max()} * 20}};
  for (const Case& c : cases) EXPECT_EQ(chara::TapPoints(c.level, c.critical), c.points) << c.level << c.critical;
}

TEST(CharaRules, AbilityRowsDescribeCapacityAndTimeInEachLanguage) {
  struct Case {
    int threshold, kind, amount, level;
    Language lang;
    const char* levelText;
    const char* picture;
    const char* description;
    bool unlocked;
  };
  const Case cases[] = {
      {40, 2, -10, 40, Language::jp, "Lv.40", "Images/orb_purple", "生産時間 -10秒", true},
      {41, 5, -5400, 40, Language::en, "Lv.41", "Images/orb_gold", "Prod. time -1h30min", false},
      {10, 0, 3, 100, Language::en, "Lv.10", "Images/orb_blue", "Max count  +3", true},
      {10, 0, 3, 100, Language::ct, "Lv.10", "Images/orb_blue", "最大数量+3", true},
      {1, 9, 1, 1, Language::jp, "Lv.1", "Images/ui_blank", "最大数　 +1", true},
      {-1, 0, 5, 1000, Language::jp, "", "Images/ui_blank", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levelText);
    const chara::AbilityRow row = chara::Ability(c.threshold, c.kind, c.amount, c.level, c.lang);
    EXPECT_EQ(row.levelText, c.levelText);
    EXPECT_EQ(row.picture, c.picture);
    EXPECT_EQ(row.description, c.description);
    EXPECT_EQ(row.unlocked, c.unlocked);
  }
}

TEST(CharaRules, TheListHasARowToSpareAndFlagsCountFullHundreds) {
  EXPECT_EQ(chara::RowCount(95), 24);
  EXPECT_EQ(chara::RowCount(96), 25);
  EXPECT_EQ(chara::RowCount(0), 1);
  int shown = 0;
  for (int m = 1; m <= chara::kFlags; ++m) shown += chara::FlagShown(250, m);
  EXPECT_EQ(shown, 2);
  EXPECT_FALSE(chara::FlagShown(1000, 11));
  EXPECT_TRUE(chara::FlagShown(1000, 10));
}

// How often a tap is doubled, counted from what the taps pay: at level 1 a
// tap pays 10 and a doubled one 20. The affection is put back before every
// tap, so each case measures the rate at one affection: one tap in 200 at 0,
// one in 10 at 100,000, one in 2 at 500,000. Bounds of five standard
// deviations: a correct draw falls outside them about once in two million
// runs, while a rate half again too high at 0 (0.75 %), or a sixth off at
// 100,000, or a tenth off at 500,000 falls outside them.
TEST(CriticalRate, IsOneIn200ThenOneIn10ThenOneIn2) {
  struct Case {
    int64_t affection;
    double rate;
    int taps;
  };
  for (const Case c : {Case{0, 0.005, 40000}, Case{100000, 0.1, 10000}, Case{500000, 0.5, 4000}}) {
    SCOPED_TRACE(c.affection);
    testing::GameFixture g;
    g.FailNetwork();
    g.SeedPlayedGame(0);
    g.Start();
    g.app->Seed(static_cast<uint64_t>(c.affection) + 12345);
    const std::string affection = std::to_string(c.affection);
    const int64_t before = g.gm().model().Score();
    for (int i = 0; i < c.taps; ++i) {
      g.prefs.SetString("LOVE_VELKA", affection);
      g.Press("ImageBonz");
      if (i % 100 == 99) g.Frames(1);  // let the popups and hearts go
    }
    const int64_t doubled = (g.gm().model().Score() - before - 10 * int64_t{c.taps}) / 10;
    const double mean = c.taps * c.rate;
    const double sd = std::sqrt(mean * (1 - c.rate));
    EXPECT_NEAR(static_cast<double>(doubled), mean, 5 * sd) << "rate " << static_cast<double>(doubled) / c.taps;
  }
}

}  // namespace
}  // namespace orb
