// The tutorial scene as a player goes through it: its practice play screen,
// the script's lines, its waits for the player, skipping and replaying it.
#include <string>

#include "data/lang.h"
#include "data/tutorial_lines.h"
#include "support/tutorial_fixture.h"

namespace orb {
namespace {

using testing::TutorialFixture;

std::string Row(int no, Language lang = Language::jp) { return CmnTutorial::GetMes(CmnTutorial::tableMes(), no, lang); }

class Tutorial : public TutorialFixture {};

TEST_F(Tutorial, StartsOnThePracticeGameWhateverTheSavedGameHolds) {
  g.prefs.SetString("SCORE", "123456");
  g.prefs.SetInt("FCLT_TORO", 40);
  g.prefs.SetInt("ORB_3S", 7);
  StartTutorial(false);
  EXPECT_EQ(g.Text("CanvasGame/TextScore"), "P：100");
  EXPECT_EQ(Box(), Row(0));
  EXPECT_EQ(step(), 1);
  // Nothing to do but read on: the buttons rest, the character is not there yet, no orbs come.
  for (const char* b : {"ButtonMenu", "ButtonGacha", "ButtonChara", "ButtonConfig", "ButtonLv100"})
    EXPECT_FALSE(Usable(std::string("CanvasGame/") + b)) << b;
  EXPECT_FALSE(Shown("CanvasGame/ImageBonz"));
  EXPECT_FALSE(Shown("CanvasGame/ImageFcltToro1"));
  g.Wait(10);
  EXPECT_TRUE(g.Orbs(ORB_KIND::BLUE).empty());
  EXPECT_FALSE(Shown("CanvasError"));
  // The countdowns keep their text and take the play screen's colours.
  const char* tiers[] = {"3S", "30S", "5M", "1H", "6H", "12H"};
  const float green[] = {1, 1, 0.92f, 1, 1, 1};
  const float red[] = {0, 0, 1, 1, 1, 1};
  for (int i = 0; i < 6; ++i) {
    engine::Node* t = g.Find(std::string("TextRemTime_") + tiers[i]);
    EXPECT_EQ(t->text->text, "-") << tiers[i];
    EXPECT_FLOAT_EQ(t->text->color.r, red[i]) << tiers[i];
    EXPECT_FLOAT_EQ(t->text->color.g, green[i]) << tiers[i];
  }
  EXPECT_EQ(g.prefs.GetString("SCORE", ""), "123456");
  EXPECT_EQ(g.prefs.GetInt("ORB_3S", 0), 7);
}

TEST_F(Tutorial, SpeaksThePlayersLanguage) {
  struct Case {
    Language lang;
    const char* column;
  } cases[] = {{Language::jp, "Japanese"}, {Language::en, "English"}, {Language::cs, "ChineseSimplified"},
               {Language::ct, "ChineseSimplified"}, {static_cast<Language>(7), "English"}};
  const DataTable& t = CmnTutorial::tableMes();
  for (const Case& c : cases) {
    g.NewApp();
    g.app->Shared<LangState>().language = c.lang;
    StartTutorial();
    EXPECT_EQ(Box(), t.Cell(0, c.column)) << c.column;
    TouchTo(7);
    EXPECT_EQ(Box(), t.Cell(6, c.column)) << c.column;
  }
  EXPECT_EQ(t.Cell(6, "English"), "First, let's upgrade the facility with the existing 100 points.");
}

TEST_F(Tutorial, StepsThatWaitForThePlayerCannotBeTouchedAway) {
  StartTutorial();
  TouchTo(9);  // step 8: the box goes, the facility button opens
  EXPECT_FALSE(Shown("CanvasGame/ImageTutorialMsgBox"));
  EXPECT_FALSE(Shown("CanvasGame/ImageTouchScreen"));
  EXPECT_TRUE(Usable("CanvasGame/ButtonMenu"));
  EXPECT_TRUE(Shown("CanvasGame/ButtonMenu/TutorialArrow1"));
  for (int i = 0; i < 3; ++i) Touch();
  EXPECT_EQ(step(), 9);
  // Opening the screen the arrow points at says its first line at once.
  Tap("ButtonMenu");
  EXPECT_EQ(step(), 10);
  EXPECT_EQ(Box("CanvasMenu"), Row(9));
  EXPECT_TRUE(Shown("CanvasMenu/ImageTutorialMsgBox"));
  EXPECT_FALSE(Usable("CanvasGame/ButtonMenu"));
  // Step 11 waits for the purchase: the box and the return button rest.
  TouchTo(12);
  EXPECT_FALSE(Shown("CanvasMenu/ImageTutorialMsgBox"));
  EXPECT_FALSE(Usable("CanvasMenu/ButtonRtn"));
  EXPECT_TRUE(Shown("CanvasMenu/Content/*[0]/Button/TutorialArrow2"));
  Touch();
  EXPECT_EQ(step(), 12);
}

TEST_F(Tutorial, TheFacilityScreenPointsAtWhatItExplains) {
  StartTutorial();
  BuyLantern();
  EXPECT_EQ(Box("CanvasMenu"), Row(11));
  Touch();  // 12: the orb icon of the lantern's row
  EXPECT_FALSE(Shown("CanvasMenu/Content/*[0]/Button/TutorialArrow2"));
  EXPECT_TRUE(Shown("CanvasMenu/Content/*[0]/ImageOrb/TutorialArrow2"));
  TouchTo(18);  // 17: the information panel
  EXPECT_TRUE(Shown("CanvasMenu/ImageInfo/TutorialArrow2"));
  TouchTo(20);  // 19: back to the play screen
  EXPECT_TRUE(Usable("CanvasMenu/ButtonRtn"));
  EXPECT_TRUE(Shown("CanvasMenu/ButtonRtn/TutorialArrow2"));
  Tap("CanvasMenu/ButtonRtn");
  EXPECT_EQ(Box(), Row(20));
  EXPECT_FALSE(Shown("CanvasGame/ButtonMenu/TutorialArrow1")) << "step 20 takes down the arrow of step 8";
  EXPECT_TRUE(Shown("ImageOrbPurple/TutorialArrow1"));
}

// An arrow points from the side of its control where it shows whole: above
// when there is room on the screen, below the score label at the top, below
// the lantern's button at the top of the list that clips it.
TEST_F(Tutorial, ArrowsPointFromTheSideWhereTheyFit) {
  StartTutorial();
  TouchTo(7);  // 6: the score label
  EXPECT_TRUE(Shown("CanvasGame/TextScore/TutorialArrow1/Below"));
  EXPECT_FALSE(Shown("CanvasGame/TextScore/TutorialArrow1/Above"));
  TouchTo(9);  // 8: the facility button
  EXPECT_TRUE(Shown("CanvasGame/ButtonMenu/TutorialArrow1/Above"));
  Tap("ButtonMenu");
  TouchTo(12);  // 11: the lantern's level-up button
  EXPECT_TRUE(Shown("CanvasMenu/Content/*[0]/Button/TutorialArrow2/Below"));
  EXPECT_FALSE(Shown("CanvasMenu/Content/*[0]/Button/TutorialArrow2/Above"));
}

TEST_F(Tutorial, TenPracticeOrbsBringTheScoreBackToOneHundred) {
  StartTutorial();
  ToPracticeOrbs();
  EXPECT_EQ(score(), 0);
  ASSERT_EQ(g.Orbs(ORB_KIND::BLUE).size(), 10u);
  EXPECT_EQ(Box(), Row(25));
  // They sit over the touch area, so a swipe collects them while the script waits.
  for (engine::Node* orb : g.Orbs(ORB_KIND::BLUE)) {
    engine::Node* hit = g.app->HitTest(orb->WorldRect().Center());
    EXPECT_TRUE(hit && hit->Get<OrbManager>()) << (hit ? hit->Path() : "nothing");
  }
  CollectOrbs(ORB_KIND::BLUE);
  EXPECT_EQ(score(), 100);
  EXPECT_EQ(g.Text("CanvasGame/TextScore"), "P：100");
  EXPECT_EQ(ctl().model().tiers().currentOrb[0], 0);
  EXPECT_EQ(g.prefs.GetString("SCORE", ""), "5000");
}

// While the practice orbs are out the guide's box is drawn over every one of
// them, and stands where none comes, so no orb is hidden under it; once the
// practice is over it goes back to its own place.
TEST_F(Tutorial, TheGuidesBoxStaysOverThePracticeOrbsAndClearOfThem) {
  StartTutorial();
  engine::Node* box = g.Find("CanvasGame/ImageTutorialMsgBox");
  ASSERT_NE(box, nullptr);
  const engine::Vec3 home = box->position;
  ToPracticeOrbs();
  ASSERT_TRUE(box->ActiveInHierarchy());
  // The tag with the guide's name stands out of the box's top edge: it stays clear too.
  engine::Node* tag = box->FindDescendant("ImageNameTag");
  ASSERT_NE(tag, nullptr);
  auto apart = [](const engine::Rect& a, const engine::Rect& b) {
    return a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
  };
  ASSERT_EQ(g.Orbs(ORB_KIND::BLUE).size(), 10u);
  for (engine::Node* orb : g.Orbs(ORB_KIND::BLUE)) {
    ASSERT_EQ(orb->parent(), box->parent());
    EXPECT_LT(orb->SiblingIndex(), box->SiblingIndex()) << "the box is drawn over the orbs";
    const engine::Rect o = orb->WorldRect();
    EXPECT_TRUE(apart(o, box->WorldRect()) && apart(o, tag->WorldRect())) << "an orb under the box at " << o.x << ","
                                                                            << o.y;
  }
  CollectOrbs(ORB_KIND::BLUE);
  TouchTo(31);
  EXPECT_EQ(box->position.y, home.y) << "back in its place after the practice";
}

// The wait for the score at step 26: below the goal a touch only empties the
// box; at the goal the praise comes at once; past it, with the next touch.
TEST_F(Tutorial, TheScoreWaitOpensAtExactlyOneHundred) {
  struct Case {
    int orbs;
    int64_t extra;
    int stepAfterTouch;
    int rowShown;
    int stepAfterNextTouch;
    int rowAfterNextTouch;
  } cases[] = {
      {10, 0, 28, 27, 29, 28},
      {9, 0, 26, 26, 26, 26},
      {10, 30, 27, 26, 28, 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.orbs) + " orbs, " + std::to_string(c.extra) + " more");
    Reset();
    StartTutorial();
    ToPracticeOrbs();
    CollectOrbs(ORB_KIND::BLUE, c.orbs);
    if (c.extra) ctl().setScore(score() + c.extra);
    Touch();
    EXPECT_EQ(step(), c.stepAfterTouch);
    EXPECT_EQ(Box(), Row(c.rowShown));
    Touch();
    EXPECT_EQ(step(), c.stepAfterNextTouch);
    EXPECT_EQ(Box(), Row(c.rowAfterNextTouch));
  }
  EXPECT_TRUE(Row(26).empty());
}

TEST_F(Tutorial, TheLastOfTenOrbsThenATouchGoesOn) {
  StartTutorial();
  ToPracticeOrbs();
  CollectOrbs(ORB_KIND::BLUE, 9);
  Touch();
  EXPECT_EQ(Box(), "");
  CollectOrbs(ORB_KIND::BLUE);
  Touch();
  EXPECT_EQ(Box(), Row(27));
  TouchTo(31);  // 30: the box goes and the gacha button opens
  EXPECT_FALSE(Shown("CanvasGame/ImageTouchScreen"));
  EXPECT_TRUE(Usable("CanvasGame/ButtonGacha"));
  EXPECT_TRUE(Shown("CanvasGame/ButtonGacha/TutorialArrow1"));
}

TEST_F(Tutorial, SkipEndsItAtAnyStep) {
  for (int at : {1, 12, 26}) {
    SCOPED_TRACE("skipped at " + std::to_string(at));
    Reset();
    g.prefs.SetInt("LEVEL_VELKA", 1);
    g.prefs.SetString("SCORE", "100");
    StartTutorial(false);
    if (at >= 12) BuyLantern();
    if (at >= 26) {
      TouchTo(20);
      Tap("CanvasMenu/ButtonRtn");
      TouchTo(26);
    }
    ASSERT_EQ(step(), at);
    Tap("ButtonSkip");
    g.Frames(1);
    EXPECT_EQ(g.app->ActiveSceneName(), "GameScene");
    EXPECT_EQ(g.prefs.GetInt("FIRST_PLAY", 0), 1);
    EXPECT_EQ(g.prefs.GetString("SCORE", ""), "100");
    // The next start of the game stays in the game.
    g.NewApp();
    g.Start();
    g.Frames(2);
    EXPECT_EQ(g.app->ActiveSceneName(), "GameScene");
  }
}

// The last step marks the tutorial done at once; its line stays to be read,
// and the touch after it starts the game.
TEST_F(Tutorial, TheLastStepMarksTheTutorialDoneAndTheNextTouchStartsTheGame) {
  StartTutorial(false);
  ctl().seqNo = 75;
  const int flushes = g.prefs.flushCount();
  Touch();
  EXPECT_EQ(g.prefs.GetInt("FIRST_PLAY", 0), 1);
  EXPECT_EQ(g.prefs.flushCount(), flushes + 1) << "made durable at once";
  EXPECT_EQ(Box(), Row(75));
  g.Frames(30);
  EXPECT_EQ(g.app->ActiveSceneName(), "TutorialScene");
  Touch();
  g.Frames(1);
  EXPECT_EQ(g.app->ActiveSceneName(), "GameScene");
}

// A new player: the game's first start seeds a game and hands over to the
// tutorial, which ends in the game with only "FIRST_PLAY" and the default
// character's affection (ten taps) changed.
TEST_F(Tutorial, ANewPlayerGoesThroughItAllAndLandsInTheGame) {
  g.Start();
  g.Frames(1);
  ASSERT_EQ(g.app->ActiveSceneName(), "TutorialScene");
  const auto seeded = g.prefs.values();
  EXPECT_EQ(Box(), Row(0));
  PlayThrough();
  auto expected = seeded;
  expected["FIRST_PLAY"] = int32_t{1};
  expected["LOVE_VELKA"] = std::string("10");
  EXPECT_EQ(g.prefs.values(), expected);
  g.Frames(2);
  EXPECT_EQ(g.app->ActiveSceneName(), "GameScene");
  EXPECT_EQ(g.Text("CanvasGame/TextScore"), "P：100");
  g.NewApp();
  g.Start();
  g.Frames(2);
  EXPECT_EQ(g.app->ActiveSceneName(), "GameScene") << "done once, the tutorial does not come back by itself";
}

TEST_F(Tutorial, ReplayFromTheGameLeavesTheSavedGameButTheDefaultCharactersAffection) {
  g.SeedPlayedGame(777);
  g.prefs.SetInt("FCLT_TORO", 20);
  g.prefs.SetInt("TICKET_CNT", 3);
  g.prefs.SetInt("TICKET_BUY_CNT", 2);
  g.prefs.SetString("TICKET_BUY_DATE", "20231231");
  g.prefs.SetInt("LEVEL_KAPPA", 4);
  g.prefs.SetString("main_chara", "KAPPA");
  g.prefs.SetString("LOVE_VELKA", "41");
  g.prefs.SetInt("ITSL_CNT", 2);
  g.Start();
  g.Frames(2);
  auto expected = g.prefs.values();
  Tap("ButtonTutorial");
  ASSERT_EQ(g.app->ActiveSceneName(), "TutorialScene");
  EXPECT_EQ(step(), 1);
  EXPECT_EQ(Box(), Row(0));
  EXPECT_EQ(g.Text("CanvasGame/TextScore"), "P：100");
  PlayThrough();
  expected["LOVE_VELKA"] = std::string("51");
  EXPECT_EQ(g.prefs.values(), expected);
  g.Frames(2);
  ASSERT_EQ(g.app->ActiveSceneName(), "GameScene");
  EXPECT_EQ(g.Text("CanvasGame/TextScore"), "P：777");
}

}  // namespace
}  // namespace orb
