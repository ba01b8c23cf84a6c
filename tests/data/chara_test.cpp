/*
 * Checks how saved levels turn into orb capacities and times, along with the roster, time text and
 * table lookups around them. The OrbRulesTest cases write facility and character keys into
 * in-memory prefs, then ask CmnChara for capacities and times, which follow the prefs as they
 * stand at each call. A character row has six slots, each with a threshold level, an orb kind and
 * an amount: a positive amount adds capacity, a negative one takes seconds off the time. The
 * expected numbers come from the shipped tables, so a balance change moves them.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "data/chara.h"
#include "data/facility.h"
#include "data/lv100.h"
#include "platform/prefs.h"

namespace orb {
namespace {

using Kinds = std::map<ORB_KIND, int>;

// Takes the values in the order blue, green, purple, red, silver, gold. A locked kind is passed as
// 0, not left out, because comparing maps also compares their keys.
Kinds Make(int b, int g, int p, int r, int s, int gd) {
  return {{ORB_KIND::BLUE, b}, {ORB_KIND::GREEN, g}, {ORB_KIND::PURPLE, p},
          {ORB_KIND::RED, r},  {ORB_KIND::SILVER, s}, {ORB_KIND::GOLD, gd}};
}

// Rows count from 0, so KeyAt(94) is the last of the 95 characters.
std::string KeyAt(size_t row) { return CmnChara::tableChara().Cell(row, CmnChara::COL_ID); }

// The prefs start empty in every test, because gtest builds a new fixture object for each one. A
// test sets up just the keys it needs.
class OrbRulesTest : public ::testing::Test {
 protected:
  // The other facility and character keys stay unset, which the rules treat as not built and not
  // owned.
  void NewGame() {
    prefs.SetInt("FCLT_TORO", 1);
    prefs.SetInt("LEVEL_VELKA", 1);
  }
  // Needed before testing slots of a kind other than blue: without its facility the kind's
  // capacity stays 0 and hides what the slots add.
  void BuildEveryFacility() {
    for (const auto& f : CmnFacility::Catalogue()) prefs.SetInt(f.key, 1);
  }
  void SetEveryCharacter(int level) {
    for (size_t r = 0; r < CmnChara::tableChara().rowCount(); ++r) prefs.SetInt("LEVEL_" + KeyAt(r), level);
  }
  platform::MemoryPrefs prefs;
};

TEST_F(OrbRulesTest, NewGame) {
  NewGame();
  // Blue is the base 10 plus 1 from the default character's first slot, open at level 1. The
  // locked kinds have capacity 0 but keep their base times.
  EXPECT_EQ(CmnChara::getMaxOrb(prefs), Make(11, 0, 0, 0, 0, 0));
  EXPECT_EQ(CmnChara::getTimeOrb(prefs), Make(3, 30, 300, 3600, 21600, 43200));
}

// The facility alone brings green to its base of 5. The default character's second slot, with
// threshold 10, then adds 1.
TEST_F(OrbRulesTest, OracleSlipUnlocksGreenBeforeTheCharacterSlot) {
  NewGame();
  prefs.SetInt("FCLT_OMIKUJI", 1);
  EXPECT_EQ(CmnChara::getMaxOrb(prefs).at(ORB_KIND::GREEN), 5);
  prefs.SetInt("LEVEL_VELKA", 10);
  EXPECT_EQ(CmnChara::getMaxOrb(prefs).at(ORB_KIND::GREEN), 6);
}

TEST_F(OrbRulesTest, EveryFacilityKeyMissing) {
  SetEveryCharacter(100);
  const Kinds cap = CmnChara::getMaxOrb(prefs);
  // Blue needs no facility key: base 10 plus 125 from all capacity slots. The other kinds stay at
  // 0 however many slots are open.
  EXPECT_EQ(cap.at(ORB_KIND::BLUE), 135);
  for (ORB_KIND k : {ORB_KIND::GREEN, ORB_KIND::PURPLE, ORB_KIND::RED, ORB_KIND::SILVER, ORB_KIND::GOLD})
    EXPECT_EQ(cap.at(k), 0) << static_cast<int>(k);
}

TEST_F(OrbRulesTest, EveryCharacterAtLevel100GivesTheLimits) {
  BuildEveryFacility();
  SetEveryCharacter(100);
  // Base plus the sum of all slots of the kind. Green, for example, has capacity 5 + 106 = 111 and
  // time 30 - 17 = 13 seconds.
  EXPECT_EQ(CmnChara::getMaxOrb(prefs), Make(135, 111, 79, 140, 51, 56));
  EXPECT_EQ(CmnChara::getTimeOrb(prefs), Make(2, 13, 54, 393, 5400, 12300));
  // Levels beyond 100 unlock nothing more.
  SetEveryCharacter(1000);
  EXPECT_EQ(CmnChara::getMaxOrb(prefs), Make(135, 111, 79, 140, 51, 56));
  EXPECT_EQ(CmnChara::getTimeOrb(prefs), Make(2, 13, 54, 393, 5400, 12300));
}

TEST_F(OrbRulesTest, NoOwnedCharacterGivesBaseValues) {
  BuildEveryFacility();
  // Level 0 counts as not owned. It opens no slot, since the lowest threshold is 1.
  SetEveryCharacter(0);
  EXPECT_EQ(CmnChara::getMaxOrb(prefs), Make(10, 5, 3, 1, 1, 1));
  EXPECT_EQ(CmnChara::getTimeOrb(prefs), Make(3, 30, 300, 3600, 21600, 43200));
}

// Finds the first slot, in roster order, that satisfies `pred`.
template <class Pred>
bool FindSlot(Pred pred, std::string& key, size_t& slot) {
  // On success key and slot name the match. On failure they hold the last key and 6, which is no
  // valid slot, so callers must check the result first.
  for (size_t r = 0; r < CmnChara::tableChara().rowCount(); ++r) {
    key = KeyAt(r);
    for (slot = 0; slot < 6; ++slot)
      if (pred(key, slot)) return true;
  }
  return false;
}

// Only the found character has a level here, and thresholds rise strictly within a row, so going
// from 78 to 79 opens exactly one slot. The slots below it count on both sides and cancel out.
TEST_F(OrbRulesTest, SlotAtThreshold79ActivatesAt79) {
  BuildEveryFacility();
  std::string key;
  size_t slot = 0;
  ASSERT_TRUE(FindSlot([](const std::string& k, size_t s) { return CmnChara::mapOrbLv().at(k)[s] == 79; }, key, slot));
  const ORB_KIND kind = CmnChara::mapOrbColor().at(key)[slot];
  const int amount = CmnChara::mapOrbCount().at(key)[slot];
  prefs.SetInt("LEVEL_" + key, 78);
  const int cap78 = CmnChara::getMaxOrb(prefs).at(kind), time78 = CmnChara::getTimeOrb(prefs).at(kind);
  prefs.SetInt("LEVEL_" + key, 79);
  const int cap79 = CmnChara::getMaxOrb(prefs).at(kind), time79 = CmnChara::getTimeOrb(prefs).at(kind);
  // The sign decides which of the two values moves; the other must stay as it was.
  if (amount > 0) {
    EXPECT_EQ(cap79 - cap78, amount) << key;
    EXPECT_EQ(time79, time78);
  } else {
    EXPECT_EQ(time79 - time78, amount) << key;
    EXPECT_EQ(cap79, cap78);
  }
}

TEST_F(OrbRulesTest, CapacityAndTimeOfOneKindInOneRowBothApply) {
  BuildEveryFacility();
  // A row with a capacity slot and a time slot for the same kind.
  std::string key;
  ORB_KIND kind{};
  bool found = false;
  for (size_t r = 0; r < CmnChara::tableChara().rowCount() && !found; ++r) {
    key = KeyAt(r);
    const auto& color = CmnChara::mapOrbColor().at(key);
    const auto& count = CmnChara::mapOrbCount().at(key);
    // Tries each pair of slots in both orders, so it doesn't matter whether the capacity slot or
    // the time slot comes first.
    for (size_t a = 0; a < 6 && !found; ++a)
      for (size_t b = 0; b < 6 && !found; ++b)
        if (color[a] == color[b] && count[a] > 0 && count[b] < 0) {
          kind = color[a];
          found = true;
        }
  }
  ASSERT_TRUE(found);
  int cap = 0, time = 0;
  // Adds up all six slots, because at level 100 every slot of the kind counts, not just the pair
  // found. Red amounts of 2 and -10, for instance, would give capacity 1 + 2 = 3 and time 3600 -
  // 10 = 3590.
  for (size_t s = 0; s < 6; ++s) {
    if (CmnChara::mapOrbColor().at(key)[s] != kind) continue;
    const int a = CmnChara::mapOrbCount().at(key)[s];
    (a > 0 ? cap : time) += a;
  }
  const Kinds base = Make(10, 5, 3, 1, 1, 1), baseTime = Make(3, 30, 300, 3600, 21600, 43200);
  prefs.SetInt("LEVEL_" + key, 100);
  EXPECT_EQ(CmnChara::getMaxOrb(prefs).at(kind), base.at(kind) + cap) << key;
  EXPECT_EQ(CmnChara::getTimeOrb(prefs).at(kind), baseTime.at(kind) + time) << key;
}

TEST_F(OrbRulesTest, DefaultCharacterAddsOneKindPerThreshold) {
  BuildEveryFacility();
  // Levels 9 and 99 sit just below a threshold and show that nothing opens early.
  const std::pair<int, Kinds> cases[] = {
      {1, Make(11, 5, 3, 1, 1, 1)},  {9, Make(11, 5, 3, 1, 1, 1)},   {10, Make(11, 6, 3, 1, 1, 1)},
      {20, Make(11, 6, 4, 1, 1, 1)}, {50, Make(11, 6, 4, 2, 1, 1)},  {80, Make(11, 6, 4, 2, 2, 1)},
      {99, Make(11, 6, 4, 2, 2, 1)}, {100, Make(11, 6, 4, 2, 2, 2)},
  };
  for (const auto& [level, want] : cases) {
    prefs.SetInt("LEVEL_VELKA", level);
    EXPECT_EQ(CmnChara::getMaxOrb(prefs), want) << "level " << level;
  }
}

TEST(FormatTime, Examples) {
  // Units that come to zero are left out, and hours are the largest unit: 86461 is 24 * 3600 + 61,
  // so 24h1min1sec. Zero and negative times give empty text.
  const std::pair<int, const char*> en[] = {{3723, "1h2min3sec"}, {5400, "1h30min"}, {45, "45sec"}, {3600, "1h"},
                                            {60, "1min"},         {86461, "24h1min1sec"}, {0, ""},  {-5, ""}};
  for (const auto& [s, want] : en) EXPECT_EQ(CmnChara::formatTimeFromSeconds(s, Language::en), want) << s;
  EXPECT_EQ(CmnChara::formatTimeFromSeconds(3723, Language::jp), "1時間2分3秒");
  EXPECT_EQ(CmnChara::formatTimeFromSeconds(3723, Language::ct), "1小时2分3秒");
}

TEST(Roster, TableShapeAndDefaultCharacter) {
  const DataTable& t = CmnChara::tableChara();
  EXPECT_EQ(t.name(), "TableChara");
  EXPECT_EQ(t.columns(), (std::vector<std::string>{"ID", "ShortName", "LongName", "ImgName", "ShortNameEn",
                                                    "LongNameEn", "ShortNameCs", "LongNameCs"}));
  // Stops the test here if the count is off, before the loop reports every row.
  ASSERT_EQ(t.rowCount(), 95u);
  EXPECT_EQ(KeyAt(0), "VELKA");
  // The message after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(CmnChara::ContentProblems().empty()) << CmnChara::ContentProblems().front();
  std::set<std::string> keys;
  for (size_t r = 0; r < t.rowCount(); ++r) {
    const std::string key = KeyAt(r);
    EXPECT_TRUE(keys.insert(key).second) << key;
    for (char c : key) EXPECT_TRUE(c >= 'A' && c <= 'Z') << key;
    for (const std::string& col : t.columns()) EXPECT_FALSE(t.Cell(r, col).empty()) << key << " " << col;
    std::string lower;
    // This arithmetic holds only for A to Z, which the loop above has checked for the key.
    for (char c : key) lower += static_cast<char>(c - 'A' + 'a');
    EXPECT_EQ(t.Cell(r, "ImgName"), "Images/sd_" + lower);
    EXPECT_EQ(CmnChara::mapOrbLv().count(key), 1u) << key;
    EXPECT_EQ(CmnChara::mapOrbColor().count(key), 1u) << key;
    EXPECT_EQ(CmnChara::mapOrbCount().count(key), 1u) << key;
  }
  // With every roster key found once above, an equal size means the threshold map has no key
  // outside the roster.
  EXPECT_EQ(CmnChara::mapOrbLv().size(), 95u);
}

TEST(Roster, LookupsFollowTheLanguage) {
  const DataTable& t = CmnChara::tableChara();
  EXPECT_EQ(CmnChara::GetShortName("ID", "VELKA", Language::en), t.Cell(0, "ShortNameEn"));
  EXPECT_EQ(CmnChara::GetShortName("ID", "VELKA", Language::jp), t.Cell(0, "ShortName"));
  EXPECT_EQ(CmnChara::GetShortName("ID", "VELKA", Language::ct), t.Cell(0, "ShortNameCs"));
  EXPECT_EQ(CmnChara::GetLongName("ID", "VELKA", Language::cs), t.Cell(0, "LongNameCs"));
  // A language value without a column of its own falls back to English.
  EXPECT_EQ(CmnChara::GetLongName("ID", "VELKA", static_cast<Language>(9)), t.Cell(0, "LongNameEn"));
  EXPECT_EQ(CmnChara::GetImgName("ID", "VELKA"), "Images/sd_velka");
  // Level 0 or below picks the picture of a character not owned; level 1 already shows the real
  // one.
  EXPECT_EQ(CmnChara::GetPicture("VELKA", 0), "Images/sd_velka_null");
  EXPECT_EQ(CmnChara::GetPicture("VELKA", -1), "Images/sd_velka_null");
  EXPECT_EQ(CmnChara::GetPicture("VELKA", 1), "Images/sd_velka");
  // The tutorial finds the default character by its Japanese short name.
  EXPECT_EQ(CmnChara::GetImgName("ShortName", t.Cell(0, "ShortName")), "Images/sd_velka");
  EXPECT_EQ(CmnChara::GetId("ID", KeyAt(94)), KeyAt(94));
  // Whole-cell, case-sensitive matches only.
  EXPECT_EQ(CmnChara::GetImgName("ID", "velka"), "");
  EXPECT_EQ(CmnChara::GetImgName("ID", "VELK"), "");
  EXPECT_EQ(std::string(CmnChara::IMG_NULL) + "velka" + CmnChara::_SUF_NULL, "Images/sd_velka_null");
}

TEST(Roster, Constants) {
  // The tests above write levels under this prefix, so a different value would no longer find
  // levels already saved.
  EXPECT_STREQ(CmnChara::KEY_LEVEL_, "LEVEL_");
  EXPECT_STREQ(CmnChara::KEY_LOVE_, "LOVE_");
  EXPECT_STREQ(CmnChara::KEY_CHARA_ORDER, "chara_order");
  EXPECT_STREQ(CmnChara::ORDER_LEVEL, "OrderLevel");
  EXPECT_STREQ(CmnChara::ORDER_STANDARD, "OrderStandard");
  EXPECT_EQ(CmnChara::HEART_MAX_CNT, 100000.0f);
  // The constant must stay a float: with an integer the division would give 0.
  EXPECT_FLOAT_EQ(50000 / CmnChara::HEART_MAX_CNT, 0.5f);
  EXPECT_STREQ(CmnChara::IMG_NULL, "Images/sd_");
}

TEST(Lv100, TrueOnlyFromLevel100) {
  platform::MemoryPrefs prefs;
  EXPECT_FALSE(CmnLv100::IsLv100overChara(prefs));
  // Many levels of 50 don't add up to a pass; a single character has to reach 100. The last row is
  // used to show that the scan runs to the end.
  for (size_t r = 0; r < 95; ++r) prefs.SetInt("LEVEL_" + KeyAt(r), 50);
  prefs.SetInt("LEVEL_" + KeyAt(94), 99);
  EXPECT_FALSE(CmnLv100::IsLv100overChara(prefs));
  prefs.SetInt("LEVEL_" + KeyAt(94), 100);
  EXPECT_TRUE(CmnLv100::IsLv100overChara(prefs));
  prefs.SetInt("LEVEL_" + KeyAt(94), 1000);
  EXPECT_TRUE(CmnLv100::IsLv100overChara(prefs));
}

TEST(DataTable, ExactLookupAndShapeRules) {
  DataTable t("T");
  EXPECT_TRUE(t.AddColumn("A"));
  EXPECT_TRUE(t.AddColumn("B"));
  EXPECT_FALSE(t.AddColumn("A"));
  EXPECT_TRUE(t.AddRow({"x", "1"}));
  EXPECT_TRUE(t.AddRow({"y", "2"}));
  EXPECT_TRUE(t.AddRow({"x", "3"}));
  EXPECT_FALSE(t.AddRow({"z"}));
  // The name is new, but columns are fixed once a row exists; otherwise the earlier rows would be
  // a cell short.
  EXPECT_FALSE(t.AddColumn("C"));
  EXPECT_EQ(t.rowCount(), 3u);
  EXPECT_EQ(t.Lookup("B", "A", "x"), "1");  // first match wins
  EXPECT_EQ(t.Lookup("B", "A", "y"), "2");
  EXPECT_EQ(t.Lookup("B", "A", "X"), "");
  // The value is compared as plain text, so quotes in it have no special meaning.
  EXPECT_EQ(t.Lookup("B", "A", "x' OR '1'='1"), "");
  // An unknown column, like a value without a match, gives empty text instead of an error.
  EXPECT_EQ(t.Lookup("B", "nope", "x"), "");
  EXPECT_EQ(t.Lookup("nope", "A", "x"), "");
  EXPECT_EQ(t.Cell(7, "A"), "");
}

}  // namespace
}  // namespace orb
