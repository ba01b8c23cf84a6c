// The gacha dialog in the tutorial scene, reached as the script leads there:
// the practice purchase and one-draw that store nothing, the cues that move
// the script on, and the ten-draw, which spends the stored game's tickets in
// every scene.
#include <memory>
#include <string>

#include "core/practice_model.h"
#include "data/facility.h"
#include "data/tutorial_lines.h"
#include "gacha_support.h"
#include "support/tutorial_fixture.h"

namespace orb {
namespace {

using testing::GachaScene;
using testing::RecordingPrefs;

// Fixture for the dialog under the tutorial's script. The stored game is seeded with values unlike
// the practice ones (5000 points, 3 tickets), so a practice value that leaks into the store, or a
// stored one shown as practice, changes what the tests compare. The helpers build on each other:
// OpenAtStep30 opens the dialog, Buy takes the script to the purchase, and DrawOne calls Buy
// before it draws.
class TutorialGacha : public GachaScene {
 protected:
  void SetUp() override {
    g.SetNetworkTime(kNewYear);
    // A player who comes back to the tutorial: a stored game of their own.
    SeedGame(5000, 3);
    // Seeded so that the closing test can tell whether a return from the tutorial is counted.
    store.SetInt("ITSL_CNT", 6);
    store.SetInt("LEVEL_KAPPA", 40);
    g.Start("TutorialScene");
    ASSERT_EQ(g.app->ActiveSceneName(), "TutorialScene");
    // Taken after the start, so whatever the scene writes while starting belongs to the baseline
    // and a later difference comes from the test's own steps.
    before = store.values();
  }
  Tutorial_GameManager& ctl() { return testing::TutorialController(g); }
  int step() { return ctl().seqNo; }
  // Returns the text even while the box is hidden, so a test that cares whether the player sees
  // the line has to ask Visible as well.
  std::string Box(const std::string& screen) {
    engine::Node* n = g.app->scene()->FindPath(screen + "/ImageTutorialMsgBox/Text", true).nodes.at(0);
    return n->text->text;
  }
  // Hides GachaScene::Row, which takes a character key; that one needs its class name in front, as
  // in DrawOne.
  static std::string Row(int no) { return CmnTutorial::GetMes(CmnTutorial::tableMes(), no, Language::jp); }
  // A path that matches no node, or more than one, also counts as not visible. An EXPECT_FALSE on
  // a mistyped path would therefore pass.
  bool Visible(const std::string& path) {
    engine::PathMatch m = g.app->scene()->FindPath(path, true);
    return m.nodes.size() == 1 && m.nodes[0]->ActiveInHierarchy();
  }
  // The script at the gacha button (step 30), the practice points spent on the lantern.
  void OpenAtStep30() {
    // With no points left, the purchase that follows shows that the practice price of 100 is not
    // checked against the score.
    ctl().setScore(0);
    ctl().seqNo = 30;
    // Setting seqNo only chooses the step; the touch runs it, and that is what makes the gacha
    // button usable.
    testing::TouchMiddle(g);
    // A failed ASSERT leaves this helper, not the test that called it, so the caller would carry
    // on with the dialog closed.
    ASSERT_TRUE(Enabled("ButtonGacha"));
    Open();
  }
  // Needs the dialog open with the script before step 35, the step at which the tests press the
  // ticket button.
  void Buy() {
    testing::TouchUntil(g, 35);
    g.Press("CanvasDialogGacha/ButtonTicket");
  }
  void DrawOne() {
    Buy();
    testing::TouchUntil(g, 39);
    EXPECT_TRUE(Visible("CanvasDialogGacha/ButtonYes/TutorialArrow2/Above")) << "the draw button, from above";
    // KAPPA is stored at level 40 and is not the character the practice shows. If the real draw
    // came through, the picture would differ and a stored value could change.
    SeedOneDraw(GachaScene::Row("KAPPA"));  // whatever comes up
    g.Press("CanvasDialogGacha/ButtonYes");
    g.Frames(1);
  }

  RecordingPrefs::Snapshot before;
};

TEST_F(TutorialGacha, TheDialogOpensOnThePracticeValuesAndSaysItsFirstLine) {
  ctl().seqNo = 30;
  testing::TouchMiddle(g);
  g.Press("ButtonGacha");
  // The press alone still leaves the text at "x0"; the count is written by the frame after it.
  EXPECT_EQ(Held(), "x0");
  g.Frames(1);
  EXPECT_EQ(Held(), "0");
  EXPECT_EQ(Desc(), "チケット１枚／100 P");
  EXPECT_TRUE(BuyEnabled());
  EXPECT_FALSE(Enabled("CanvasDialogGacha/ButtonYes"));
  EXPECT_FALSE(Enabled("CanvasDialogGacha/ButtonYes10")) << "three stored tickets make no ten-draw";
  EXPECT_FALSE(Enabled("CanvasDialogGacha/ButtonNo")) << "the tutorial keeps the dialog open";
  // seqNo already names the next step once a line is shown: step 32 goes with the text of row 31.
  // The pairs 36 and 35, 40 and 39, 44 and 43 below follow the same pattern.
  EXPECT_EQ(step(), 32);
  EXPECT_EQ(Box("CanvasDialogGacha"), Row(31));
  EXPECT_TRUE(Visible("CanvasDialogGacha/ImageTutorialMsgBox"));
  EXPECT_EQ(store.values(), before);
}

TEST_F(TutorialGacha, ThePracticePurchaseAlwaysGoesThroughAndStoresNothing) {
  OpenAtStep30();
  testing::TouchUntil(g, 35);  // 34: the box goes, the play screen's gacha button rests
  EXPECT_FALSE(Visible("CanvasDialogGacha/ImageTutorialMsgBox"));
  EXPECT_FALSE(Enabled("ButtonGacha"));
  EXPECT_TRUE(Visible("CanvasDialogGacha/ButtonTicket/TutorialArrow1"));
  g.Press("CanvasDialogGacha/ButtonTicket");
  g.Frames(1);
  // The score was 0 before the purchase as well: the 100 points are not taken, so it does not go
  // below zero.
  EXPECT_EQ(ctl().getScore(), 0);
  EXPECT_EQ(g.Text("CanvasGame/TextScore"), "P：0");
  EXPECT_EQ(Desc(), "チケット１枚／500 P");
  EXPECT_EQ(Held(), "1");
  EXPECT_TRUE(Enabled("CanvasDialogGacha/ButtonYes"));
  EXPECT_FALSE(BuyEnabled());
  EXPECT_EQ(step(), 36);
  EXPECT_EQ(Box("CanvasDialogGacha"), Row(35));
  EXPECT_TRUE(Visible("CanvasDialogGacha/ImageTutorialMsgBox"));
  EXPECT_FALSE(Visible("CanvasDialogGacha/ButtonTicket/TutorialArrow1"));
  EXPECT_EQ(Sounds("Sounds/ticket"), 0) << "the tutorial's sounds play on its own player";
  EXPECT_EQ(store.values(), before) << "no stored value changes";
}

TEST_F(TutorialGacha, ThePracticeDrawMeetsTheDefaultCharacter) {
  OpenAtStep30();
  DrawOne();
  // The arrow on the draw button (made from the second template) hides once
  // the presentation's backdrop has come up over it.
  g.Wait(0.5);
  // The arrow's own node stays active and just its two parts are hidden, so checking the parent
  // alone would miss the change.
  EXPECT_TRUE(Visible("CanvasDialogGacha/ButtonYes/TutorialArrow2"));
  EXPECT_FALSE(Visible("CanvasDialogGacha/ButtonYes/TutorialArrow2/Above"));
  EXPECT_FALSE(Visible("CanvasDialogGacha/ButtonYes/TutorialArrow2/Below"));
  // Velka comes up although the random source was seeded for KAPPA, and she counts as new although
  // the stored game has her at level 1.
  EXPECT_EQ(Shown("GachaCapsule")->FindDescendant("ImageChara")->image->path, "Images/sd_velka");
  EXPECT_EQ(ShownText("GachaLevelDisp", "Text"), "New !");
  EXPECT_EQ(ShownText("GachaAbilityDisp", "Text"), "最大数 +1");
  // The practice ticket is spent here; the three stored ones are covered by the comparison below.
  EXPECT_EQ(Held(), "0");
  EXPECT_EQ(store.values(), before);
  g.Wait(4.1);
  EXPECT_EQ(Count("ButtonTweet"), 0) << "nothing to share from the practice";
  EXPECT_EQ(step(), 39) << "the script waits for the end of the presentation";
  g.Press("CanvasDialogGacha/GachaScreen");
  g.Frames(1);
  EXPECT_EQ(Count("GachaCapsule"), 0);
  EXPECT_FALSE(Enabled("CanvasDialogGacha/ButtonYes"));
  EXPECT_EQ(step(), 40);
  EXPECT_EQ(Box("CanvasDialogGacha"), Row(39));
  EXPECT_TRUE(Visible("CanvasDialogGacha/ImageTutorialMsgBox"));
  EXPECT_EQ(store.values(), before);
}

TEST_F(TutorialGacha, ClosingHandsTheScriptBackToThePlayScreen) {
  OpenAtStep30();
  DrawOne();
  g.Wait(4.1);
  g.Press("CanvasDialogGacha/GachaScreen");
  testing::TouchUntil(g, 43);  // 42: only now the dialog can be closed
  EXPECT_TRUE(Enabled("CanvasDialogGacha/ButtonNo"));
  EXPECT_TRUE(Visible("CanvasDialogGacha/ButtonNo/TutorialArrow2"));
  g.Press("CanvasDialogGacha/ButtonNo");
  g.Frames(1);
  EXPECT_EQ(step(), 44);
  // The script's text has moved from the dialog's message box to the play screen's own.
  EXPECT_EQ(Box("CanvasGame"), Row(43));
  EXPECT_TRUE(Visible("CanvasGame/ImageTouchScreen"));
  EXPECT_TRUE(Visible("CanvasGame/ImageTutorialMsgBox"));
  EXPECT_FALSE(Visible("CanvasGame/ButtonGacha/TutorialArrow1")) << "step 43 takes down the arrow of step 30";
  EXPECT_EQ(g.Find("CanvasDialogGacha"), nullptr);
  EXPECT_EQ(store.GetInt("ITSL_CNT", 0), 6) << "the tutorial's returns do not count";
  EXPECT_EQ(g.app->audio().mixer.currentState(), "gameSoundShot");
  EXPECT_EQ(store.values(), before);
}

TEST_F(TutorialGacha, TheTenDrawSpendsStoredTickets) {
  store.SetInt("TICKET_CNT", 12);
  store.SetInt("FCLT_AKSIC", 1);
  // With every roster row at level 1000, all ten draws pay the gold bonus whichever characters
  // come up, so this draw needs no seed and the sum below is exact.
  for (size_t r = 0; r < CmnChara::tableChara().rowCount(); ++r)
    store.SetInt("LEVEL_" + CmnChara::tableChara().Cell(r, "ID"), 1000);
  // Worked out from the store, so it is read after the facility is set and before the draw changes
  // anything.
  const int64_t gold = CmnFacility::getProdOrbGold(store);
  OpenAtStep30();
  g.Frames(1);
  ASSERT_TRUE(Enabled("CanvasDialogGacha/ButtonYes10"));
  g.Press("CanvasDialogGacha/ButtonYes10");
  // 12 stored tickets less 10. `before` is not compared in this test, because here the store is
  // meant to change.
  EXPECT_EQ(store.GetInt("TICKET_CNT", 0), 2);
  EXPECT_EQ(Held(), "2");
  EXPECT_EQ(store.GetString("SCORE", ""), std::to_string(5000 + 10 * gold)) << "the bonus goes to the stored score";
  EXPECT_EQ(ctl().getScore(), 0) << "not to the practice's";
}

}  // namespace
}  // namespace orb
