// The menus' return button: the interstitial cadence, the sound mix and the
// music of the level-100 screen.
#include <string>

#include "ads/button_rtn.h"
#include "ads/interstitial_cadence.h"
#include "engine/audio.h"
#include "support/game_fixture.h"

namespace orb {
namespace {

using testing::GameFixture;

// SetUp seeds a game but does not start it, so a test can still change preferences first and must
// call Start itself.
class ReturnButton : public ::testing::Test {
 protected:
  void SetUp() override {
    g.SetNetworkTime(1704034800);
    g.SeedPlayedGame(100);
  }
  // Counts requests for an interstitial by the line the game logs when none is ready. The
  // comparison adds 1 for a match and 0 otherwise.
  int NotReadyLines() const {
    int n = 0;
    for (const auto& l : g.logLines) n += l == "Interstitial ad is not ready yet.";
    return n;
  }
  void OpenAndReturn() {
    g.Press("ButtonMenu");
    g.Frames(1);
    g.Press("CanvasMenu/ButtonRtn");
    g.Frames(1);
  }
  GameFixture g;
};

TEST_F(ReturnButton, EverySeventhReturnAsksForAnInterstitial) {
  g.prefs.SetInt("ITSL_CNT", 6);
  g.Start();
  struct Step {
    int count;
    int shown;  // showings asked for so far
  } steps[] = {{7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 2}, {15, 2}};
  for (const Step& s : steps) {
    OpenAndReturn();
    EXPECT_EQ(g.prefs.GetInt("ITSL_CNT", 0), s.count);
    EXPECT_EQ(NotReadyLines(), s.shown) << "after return " << s.count;
  }
}

TEST_F(ReturnButton, TheCountKeepsCountingAcrossRuns) {
  g.Start();
  OpenAndReturn();
  EXPECT_EQ(g.prefs.GetInt("ITSL_CNT", 0), 1);
  // The new app runs on the same preferences, so the second run continues from the stored 1.
  g.NewApp();
  g.Start();
  OpenAndReturn();
  EXPECT_EQ(g.prefs.GetInt("ITSL_CNT", 0), 2) << "the counter survives a restart";
}

TEST_F(ReturnButton, MenuTurnsTheMusicDownAndReturnRestoresIt) {
  g.Start();
  engine::AudioMixer& mixer = g.app->audio().mixer;
  g.Press("ButtonMenu");
  g.Frames(2);
  EXPECT_EQ(mixer.currentState(), "optionSoundShot");
  EXPECT_LT(mixer.GroupDb("BGM"), -1);
  g.Press("CanvasMenu/ButtonRtn");
  g.Frames(2);
  EXPECT_EQ(mixer.currentState(), "gameSoundShot");
  EXPECT_FLOAT_EQ(mixer.GroupDb("BGM"), 0);
}

TEST_F(ReturnButton, ScoreIsShownAndStoredOnReturn) {
  g.Start();
  g.Press("ButtonMenu");
  g.Frames(1);
  // Set while the menu is open, so only the return can bring the new score to the play screen and
  // the store. Both are checked without running another frame.
  g.gm().setScore(4321);  // a screen that paid points
  g.Press("CanvasMenu/ButtonRtn");
  EXPECT_EQ(g.Text("CanvasGame/TextScore"), "P：4,321");
  EXPECT_EQ(g.prefs.GetString("SCORE", ""), "4321");
}

TEST_F(ReturnButton, UnderTheLevel100ScreenItSwitchesBackToTheMainMusic) {
  g.Start();
  // The level-100 screen is laid out elsewhere; its return button sits right under it.
  engine::Node* lv100 = g.app->scene()->root().AddChild("CanvasLv100");
  engine::Node* btn = lv100->AddChild("ButtonRtn");
  // The button is wired by hand: canvas is what it hides, and gameManager is how it reaches the
  // score and the music.
  auto* rtn = btn->Add<ButtonRtn>();
  rtn->canvas = lv100;
  rtn->gameManager = g.Find("GameManager");
  g.Frames(1);
  g.gm().audioSourceBGM->SetClip(g.gm().BGM_lv100);
  // Cleared after the level-100 clip is set, so the last event in the history has to come from
  // OnClick.
  g.app->audio().ClearHistory();
  rtn->OnClick();
  EXPECT_EQ(g.gm().audioSourceBGM->clip(), "Sounds/bgm_main");
  EXPECT_TRUE(g.gm().audioSourceBGM->playing());
  ASSERT_FALSE(g.app->audio().history().empty());
  EXPECT_EQ(g.app->audio().history().back().kind, engine::AudioEvent::Play);
  EXPECT_FALSE(lv100->activeSelf());
  // This return counts towards the same interstitial counter as the menu's.
  EXPECT_EQ(g.prefs.GetInt("ITSL_CNT", 0), 1);
}

}  // namespace
}  // namespace orb
