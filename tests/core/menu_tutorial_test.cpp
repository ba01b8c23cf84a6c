// The facility screen and the return button in the tutorial scene, reached the
// way the tutorial leads the player there: every row at level 0, only the
// lantern to buy with the practice score, nothing stored, and the return
// handing the script back to the play screen without counting for the ads.
#include <string>

#include "support/tutorial_fixture.h"

namespace orb {
namespace {

class TutorialMenus : public testing::TutorialFixture {
 protected:
  void SetUp() override {
    TutorialFixture::SetUp();
    g.prefs.SetInt("ITSL_CNT", 6);
    StartTutorial();
  }
  static std::string Row(int i, const std::string& part) {
    return "CanvasMenu/Content/*[" + std::to_string(i) + "]/" + part;
  }
  bool Enabled(int i) { return Usable(Row(i, "Button")); }
};

TEST_F(TutorialMenus, EveryRowStartsAtLevelZeroAndOnlyTheLanternCanBeBought) {
  ctl().setScore(0);  // the lantern is open whatever the score
  OpenFacilities();
  EXPECT_EQ(g.Text("CanvasMenu/TextScore"), "P：0");
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(g.Text(Row(i, "txtLv")), "Lv.-") << i;
    EXPECT_EQ(g.Text(Row(i, "txtCost")), "+0") << i;
    EXPECT_EQ(Enabled(i), i == 0) << i;
  }
  EXPECT_EQ(g.Text(Row(0, "Button/Text")), "100");
  EXPECT_EQ(g.Text(Row(0, "TextAddProd")), "P:+10");
  const char* labels[][2] = {{"Blue", ":0 / 3秒"}, {"Green", ":0 / 30秒"}, {"Purple", ":0 / 5分"},
                             {"Red", ":0 / 1時間"}, {"Silver", ":0 / 6時間"}, {"Gold", ":0 / 12時間"}};
  for (const auto& [kind, text] : labels) {
    EXPECT_EQ(g.Text(std::string("CanvasMenu/TextProdOrb") + kind), text);
    EXPECT_EQ(g.Text(std::string("CanvasMenu/ImageOrb") + kind + "/Text"), "0");
  }
}

TEST_F(TutorialMenus, BuyingTheLanternUsesThePracticeScoreAndStoresNothing) {
  BuyLantern();
  EXPECT_EQ(score(), 0);
  EXPECT_EQ(g.Text("CanvasGame/TextScore"), "P：0");
  EXPECT_EQ(g.Text(Row(0, "txtLv")), "Lv.1");
  EXPECT_EQ(g.Text(Row(0, "txtCost")), "+10");
  EXPECT_EQ(g.Text(Row(0, "Button/Text")), "120");
  EXPECT_EQ(g.Text(Row(0, "TextAddProd")), "P:+10");
  for (int i = 0; i < 12; ++i) EXPECT_FALSE(Enabled(i)) << i;
  EXPECT_EQ(g.Text("CanvasMenu/TextProdOrbBlue"), ":10 / 3秒");
  EXPECT_EQ(g.Text("CanvasMenu/TextProdOrbGreen"), ":0 / 30秒");
  EXPECT_EQ(g.Text("CanvasMenu/ImageOrbBlue/Text"), "10");
  EXPECT_EQ(g.Text("CanvasMenu/TextScore"), "P：0");
  // The menu's own box comes back with the line about the lantern; the next touch goes on.
  EXPECT_TRUE(Shown("CanvasMenu/ImageTutorialMsgBox"));
  EXPECT_TRUE(Shown("CanvasMenu/ImageTouchScreen"));
  EXPECT_EQ(step(), 12);
  EXPECT_EQ(g.prefs.GetInt("FCLT_TORO", 0), 1);
  EXPECT_EQ(g.prefs.GetString("SCORE", ""), "5000");
}

TEST_F(TutorialMenus, ReturnAdvancesTheTutorialAndNeverCounts) {
  BackFromFacilities();
  EXPECT_EQ(step(), 21);
  EXPECT_TRUE(Shown("CanvasGame/ImageTouchScreen"));
  EXPECT_TRUE(Shown("CanvasGame/ImageTutorialMsgBox"));
  EXPECT_TRUE(Shown("CanvasGame/ImageFcltToro1"));
  EXPECT_EQ(g.Find("CanvasMenu"), nullptr);
  EXPECT_EQ(g.prefs.GetInt("ITSL_CNT", 0), 6) << "returns in the tutorial do not count";
  EXPECT_EQ(g.app->audio().mixer.currentState(), "gameSoundShot");
}

}  // namespace
}  // namespace orb
