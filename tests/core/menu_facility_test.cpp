// The facility screen in the play scene: the rows as built, buying levels,
// the information panel, and the facility pictures on the way back.
#include <map>
#include <string>

#include "data/facility.h"
#include "engine/audio.h"
#include "facilities/facility_screen.h"
#include "support/game_fixture.h"

namespace orb {
namespace {

using testing::GameFixture;

// Runs the whole game in memory and works the facility screen through node paths, as a player
// would. A test seeds the preferences and starts the game with StartGame, then calls Open; tests
// that need the play scene again call Return.
class FacilityScreen : public ::testing::Test {
 protected:
  // The same instant as kNewYear in the level-100 tests: 2024-01-01 00:00 in Tokyo.
  void SetUp() override { g.SetNetworkTime(1704034800); }

  // Levels are written after the seeding, so they win over seeded values, and before Start, so the
  // game finds them when it loads. The map takes full preference names such as FCLT_TORO.
  void StartGame(int64_t score, const std::map<std::string, int>& levels = {}) {
    g.SeedPlayedGame(score);
    for (const auto& [key, level] : levels) g.prefs.SetInt(key, level);
    g.Start();
  }
  void Open() {
    g.Press("ButtonMenu");
    g.Frames(1);
  }
  void Return() {
    g.Press("CanvasMenu/ButtonRtn");
    g.Frames(1);
  }
  static std::string Row(int i, const std::string& part) {
    return "CanvasMenu/Content/*[" + std::to_string(i) + "]/" + part;
  }
  std::string Caption(int i) { return g.Text(Row(i, "Button/Text")); }
  // A missing row or button also reads as disabled, so a false result alone does not prove that
  // the row exists.
  bool Enabled(int i) {
    engine::Node* b = g.Find(Row(i, "Button"));
    return b && b->button && b->button->interactable;
  }
  void Buy(int i) { g.Press(Row(i, "Button")); }
  // Counts over the whole recorded history, matching the source as well as the clip, so other
  // one-shot sounds do not disturb the number.
  int LevelUpSounds() {
    int n = 0;
    for (const auto& e : g.app->audio().history())
      if (e.kind == engine::AudioEvent::OneShot && e.source == "Gacha" && e.clip == "Sounds/levelup") ++n;
    return n;
  }

  GameFixture g;
};

TEST_F(FacilityScreen, NewGameRowsShowLevelsPricesAndGains) {
  StartGame(100);
  Open();
  EXPECT_EQ(g.Text("CanvasMenu/TextScore"), "P：100");
  struct Expect {
    int row;
    const char* key;
    const char* name;
    const char* level;
    const char* production;
    const char* caption;
    const char* gain;
  };
  // The lantern starts at level 1 and the other rows listed are unbuilt, shown as "Lv.-" with no
  // production. The cheapest price listed is 120, which is why a score of 100 leaves these rows
  // disabled.
  const Expect rows[] = {
      {0, "FCLT_TORO", "灯篭", "Lv.1", "+10", "120", "P:+10"},
      {1, "FCLT_SAISENBOX", "さい銭箱", "Lv.-", "+0", "500", "P:+50"},
      {3, "FCLT_OMIKUJI", "おみくじ", "Lv.-", "+0", "10,000", "P:+800"},
      {11, "FCLT_AKSIC", "ｱｶｼｯｸﾚｺｰﾄﾞ", "Lv.-", "+0", "1,000,000", "P:+500,000"},
  };
  for (const Expect& e : rows) {
    SCOPED_TRACE(e.key);
    EXPECT_EQ(g.Find(Row(e.row, "txtId")), nullptr) << "the key label is hidden";
    // Find gives null for a hidden node, so the label is looked up with the flag that includes
    // inactive ones. at(0) throws if it does not exist at all.
    engine::Node* id = g.app->scene()->FindPath(Row(e.row, "txtId"), true).nodes.at(0);
    EXPECT_EQ(id->text->text, e.key);
    EXPECT_EQ(g.Text(Row(e.row, "txtName")), e.name);
    EXPECT_EQ(g.Text(Row(e.row, "txtLv")), e.level);
    // Despite its name this label shows the current production. The price is the caption on the
    // button.
    EXPECT_EQ(g.Text(Row(e.row, "txtCost")), e.production);
    EXPECT_EQ(Caption(e.row), e.caption);
    EXPECT_EQ(g.Text(Row(e.row, "TextAddProd")), e.gain);
    EXPECT_FALSE(Enabled(e.row)) << "100 points buy nothing";
  }
  EXPECT_EQ(g.app->scene()->FindPath("CanvasMenu/Content/*", true).nodes.size(), 12u);
  // The information panel: production per orb and respawn time, capacities.
  EXPECT_EQ(g.Text("CanvasMenu/TextProdOrbBlue"), ":10 / 3秒");
  EXPECT_EQ(g.Text("CanvasMenu/TextProdOrbGreen"), ":0 / 30秒");
  EXPECT_EQ(g.Text("CanvasMenu/TextProdOrbGold"), ":0 / 12時間");
  // Compared with the live capacity instead of a literal, so the test checks that the panel and
  // the game agree, whatever the capacity formula gives.
  EXPECT_EQ(g.Text("CanvasMenu/ImageOrbBlue/Text"), std::to_string(g.gm().maxOrb[0]));
  EXPECT_EQ(g.Text("CanvasMenu/ImageOrbGreen/Text"), "0");
  // The first row's orb icon is the one the tutorial points at.
  auto* list = g.Find("CanvasMenu/Content")->Get<ScrollController>();
  EXPECT_EQ(list->ImageOrb, g.Find(Row(0, "ImageOrb")));
  EXPECT_EQ(list->ImageOrb->image->path, "Images/orb_blue");
}

TEST_F(FacilityScreen, LanternFrom19To20) {
  StartGame(10000, {{"FCLT_TORO", 19}});
  Open();
  ASSERT_TRUE(Enabled(0));
  Buy(0);
  const auto& cost = CmnCostTable::cost_toro();
  // The cost table is indexed by the level being bought: going from 19 to 20 pays cost[20], and
  // the button then offers cost[21].
  const int64_t left = 10000 - cost[20];
  EXPECT_EQ(g.Text(Row(0, "txtLv")), "Lv.20");
  EXPECT_EQ(g.Text(Row(0, "txtCost")), "+200");
  EXPECT_EQ(g.Text(Row(0, "TextAddProd")), "P:+20") << "the step doubles after level 20";
  EXPECT_EQ(Caption(0), FormatN0(cost[21]));
  EXPECT_EQ(g.prefs.GetInt("FCLT_TORO", 0), 20);
  EXPECT_EQ(g.gm().getScore(), left);
  EXPECT_EQ(g.prefs.GetString("SCORE", ""), std::to_string(left));
  EXPECT_EQ(g.Text("CanvasMenu/TextScore"), "P：" + FormatN0(left));
  EXPECT_EQ(g.Text("CanvasGame/TextScore"), "P：" + FormatN0(left));
  EXPECT_EQ(g.Text("CanvasMenu/TextProdOrbBlue"), ":200 / 3秒");
  // Whether the next level is affordable depends on the table, so the expectation is computed from
  // it with the same inclusive comparison the screen must use.
  EXPECT_EQ(Enabled(0), left >= cost[21]);
  EXPECT_EQ(LevelUpSounds(), 1);
  // The effect sits on the facility's picture and goes after a second.
  EXPECT_NE(g.Find(Row(0, "Image/LevelUpEffect")), nullptr);
  g.Wait(1.2);
  EXPECT_EQ(g.Find(Row(0, "Image/LevelUpEffect")), nullptr);
}

// Covers the boundary of the price check: 10,000 points against a price of 10,000 must buy. The
// next row stays disabled, and with 0 points left so does every row.
TEST_F(FacilityScreen, ScoreEqualToPriceBuysAndLeavesZero) {
  StartGame(10000);
  Open();
  EXPECT_TRUE(Enabled(3)) << "the oracle slip costs exactly 10,000";
  EXPECT_FALSE(Enabled(4));
  Buy(3);
  EXPECT_EQ(g.gm().getScore(), 0);
  EXPECT_EQ(g.Text("CanvasMenu/TextScore"), "P：0");
  for (int i = 0; i < kFacilityCount; ++i) EXPECT_FALSE(Enabled(i)) << "row " << i;
}

TEST_F(FacilityScreen, FirstOracleSlipMakesGreenOrbsAppear) {
  StartGame(10000);
  g.Wait(1);
  ASSERT_EQ(g.gm().maxOrb[1], 0);
  Open();
  Buy(3);
  EXPECT_EQ(g.Text("CanvasMenu/TextProdOrbGreen"), ":800 / 30秒");
  EXPECT_GT(g.gm().maxOrb[1], 0) << "the green capacity is pushed at once";
  EXPECT_EQ(g.Text("CanvasMenu/ImageOrbGreen/Text"), std::to_string(g.gm().maxOrb[1]));
  Return();
  // The raised capacity creates no orb by itself. The first one comes from the respawn timer, so
  // the wait is 31 seconds, just over the 30-second green interval.
  EXPECT_TRUE(g.Orbs(ORB_KIND::GREEN).empty());
  g.Wait(31);
  EXPECT_EQ(g.Orbs(ORB_KIND::GREEN).size(), 1u);
  EXPECT_EQ(g.gm().currentOrb[1], 1);
}

TEST_F(FacilityScreen, LevelHundredHasNoNextLevel) {
  // With this score no price up to level 100 should be what disables a button. Row 1 being enabled
  // further down confirms that the level limit is the reason.
  StartGame(int64_t{100000000000000}, {{"FCLT_TORO", 99}, {"FCLT_CHOZU", 100}});
  Open();
  // Built at level 100.
  EXPECT_EQ(g.Text(Row(2, "txtLv")), "Lv.100");
  EXPECT_EQ(Caption(2), "-");
  EXPECT_EQ(g.Text(Row(2, "TextAddProd")), "P:-");
  EXPECT_FALSE(Enabled(2));
  // Bought up to level 100.
  Buy(0);
  EXPECT_EQ(g.Text(Row(0, "txtLv")), "Lv.100");
  // The step rises again after level 21: from 200 at level 20, eighty steps of 20 would give only
  // 1,800.
  EXPECT_EQ(g.Text(Row(0, "txtCost")), "+6,200");
  EXPECT_EQ(Caption(0), "-");
  EXPECT_EQ(g.Text(Row(0, "TextAddProd")), "P:-");
  EXPECT_FALSE(Enabled(0));
  Return();
  Open();
  EXPECT_FALSE(Enabled(0)) << "no opening enables a facility at level 100";
  EXPECT_TRUE(Enabled(1));
  // Even a press that gets past the button buys nothing.
  const int64_t before = g.gm().getScore();
  // Calling OnClick directly skips the interactable check, so the purchase itself has to stop at
  // level 100.
  g.Find(Row(0, "Button"))->Get<ButtonFclty>()->OnClick();
  EXPECT_EQ(g.prefs.GetInt("FCLT_TORO", 0), 100);
  EXPECT_EQ(g.gm().getScore(), before);
}

TEST_F(FacilityScreen, PressWithoutEnoughPointsChangesNothing) {
  StartGame(100);
  Open();
  auto* b = g.Find(Row(1, "Button"))->Get<ButtonFclty>();
  b->OnClick();  // the button is disabled; the purchase itself must refuse too
  EXPECT_EQ(g.gm().getScore(), 100);
  // A refused purchase must not even write a level of 0, because that would create the key.
  EXPECT_FALSE(g.prefs.HasKey("FCLT_SAISENBOX"));
  EXPECT_EQ(g.Text(Row(1, "txtLv")), "Lv.-");
  EXPECT_EQ(Caption(1), "500");
  EXPECT_EQ(LevelUpSounds(), 0);
  EXPECT_EQ(g.Text("CanvasMenu/TextScore"), "P：100");
}

TEST_F(FacilityScreen, OpeningRecomputesButtonStates) {
  StartGame(100);
  Open();
  EXPECT_FALSE(Enabled(0));
  Return();
  // Changed while the screen is closed. The lantern costs 120, so 130 must enable it at the next
  // opening, which means button states cannot be kept from the first build.
  g.gm().setScore(130);
  Open();
  EXPECT_TRUE(Enabled(0));
  EXPECT_EQ(g.Text("CanvasMenu/TextScore"), "P：130");
  EXPECT_EQ(g.app->scene()->FindPath("CanvasMenu/Content/*", true).nodes.size(), 12u) << "built only once";
}

TEST_F(FacilityScreen, FirstOpeningUsesTheScoreInPlay) {
  StartGame(100);
  g.gm().setScore(130);  // paid by a tap on the main character, not stored yet
  Open();
  EXPECT_EQ(g.Text("CanvasMenu/TextScore"), "P：130");
  EXPECT_TRUE(Enabled(0));
  Buy(0);
  // 130 in play minus the price of 120. Starting from the stored 100 instead would have refused
  // the purchase.
  EXPECT_EQ(g.prefs.GetString("SCORE", ""), "10");
}

TEST_F(FacilityScreen, GachaVolumeFollowsTheEffectsVolumeUpTo20) {
  struct Case {
    float volSe;
    // The formula is the effects volume plus 8, capped at 20: -20 gives -12, 12 lands exactly on
    // the cap, and 15 would give 23 and is cut to 20.
    float gachaVol;
  } cases[] = {{0, 8}, {-20, -12}, {12, 20}, {15, 20}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(LevelUpGachaVol(c.volSe), c.gachaVol) << c.volSe;

  // A stored volume above the sliders' top (0 dB) counts as the top, so the
  // cap of 20 is reached only through the formula.
  g.prefs.SetFloat("VOL_SE", 15);
  StartGame(1000);
  Open();
  Buy(0);
  // The stored 15 counts as 0, and 0 + 8 = 8. Used unclamped it would have given 20.
  EXPECT_FLOAT_EQ(g.app->audio().mixer.GetFloat("GachaVol", -99), 8);
}

TEST_F(FacilityScreen, ReturnShowsTheFacilityPicturesByLevel) {
  StartGame(600, {{"FCLT_SAISENBOX", 19}});
  EXPECT_TRUE(g.Find("CanvasGame/ImageFcltSaisenBox1") != nullptr);
  EXPECT_EQ(g.Find("CanvasGame/ImageFcltSaisenBox2"), nullptr);
  // About 1.1 trillion points, set after the start so that the price of level 20 is no obstacle.
  g.gm().setScore(int64_t{1} << 40);
  Open();
  Buy(1);
  ASSERT_EQ(g.prefs.GetInt("FCLT_SAISENBOX", 0), 20);
  EXPECT_EQ(g.Find("CanvasGame/ImageFcltSaisenBox2"), nullptr) << "pictures change on the way back";
  Return();
  EXPECT_NE(g.Find("CanvasGame/ImageFcltSaisenBox2"), nullptr);
  EXPECT_EQ(g.Find("CanvasGame/ImageFcltSaisenBox3"), nullptr);
  EXPECT_EQ(g.Find("CanvasMenu"), nullptr) << "the screen is hidden";
}

TEST_F(FacilityScreen, EnglishNamesAndUnits) {
  // Set before the game starts, since names and units are taken from the language chosen then. No
  // language is stored here, so the device decides.
  g.device.locale = "en_US";
  StartGame(100);
  Open();
  EXPECT_EQ(g.Text(Row(0, "txtName")), "Lantern");
  EXPECT_EQ(g.Text("CanvasMenu/TextProdOrbBlue"), ":10 / 3sec");
  EXPECT_EQ(g.Text("CanvasMenu/ButtonRtn/Text"), "Back");
}

}  // namespace
}  // namespace orb
