// The character screens and the main-character taps in the tutorial scene,
// reached as the script leads there: the list shows only the default
// character, her entry opens at level 1 with the checkbox off, the checkbox
// and OK hand the script its steps, and the taps pay ten points each.
#include <string>

#include "data/lang.h"
#include "data/tutorial_lines.h"
#include "engine/audio.h"
#include "support/tutorial_fixture.h"

namespace orb {
namespace {

class TutorialChara : public testing::TutorialFixture {
 protected:
  void SetUp() override {
    TutorialFixture::SetUp();
    // A player who restarted the tutorial from a well-advanced game.
    g.prefs.SetInt("FIRST_PLAY", 1);
    g.prefs.SetString("SCORE", "5000");
    g.prefs.SetInt("LEVEL_VELKA", 300);
    g.prefs.SetInt("LEVEL_KAPPA", 50);
    g.prefs.SetString("main_chara", "KAPPA");
    g.prefs.SetString("chara_order", "OrderLevel");
    g.prefs.SetString("LOVE_VELKA", "1000000");
    StartTutorial(false);
  }
  engine::Node* Any(const std::string& path) {
    engine::PathMatch m = g.app->scene()->FindPath(path, true);
    return m.nodes.size() == 1 ? m.nodes[0] : nullptr;
  }
  std::string AnyText(const std::string& path) {
    engine::Node* n = Any(path);
    return n && n->text ? n->text->text : "<none>";
  }
  static std::string Slot(int pos, const std::string& part = "") {
    const std::string s = "CanvasChara/Content/*[" + std::to_string(pos / 4) + "]/ButtonSd" + std::to_string(pos % 4 + 1);
    return part.empty() ? s : s + "/" + part;
  }
  // The script at the character button (step 44), as after the gacha.
  void Open() {
    ctl().seqNo = 44;
    Touch();
    Tap("ButtonChara");
  }
  // On to the default character's entry (step 47) and her detail.
  void OpenDetail() {
    Open();
    TouchTo(48);
    Tap(Slot(0));
  }
};

TEST_F(TutorialChara, TheListShowsOnlyTheDefaultCharacterInRosterOrderWithTheOrderButtonInert) {
  Open();
  EXPECT_EQ(step(), 46);
  EXPECT_TRUE(Shown("CanvasChara/ImageTutorialMsgBox"));
  EXPECT_EQ(AnyText(Slot(0, "Text")), "VELKA");
  EXPECT_EQ(AnyText(Slot(0, "TextLv")), "Lv.1");
  EXPECT_EQ(Any(Slot(0))->image->path, "Images/sd_velka");
  const int kappa = 4;  // its roster row
  EXPECT_EQ(AnyText(Slot(kappa, "Text")), "KAPPA");
  EXPECT_EQ(AnyText(Slot(kappa, "TextLv")), "");
  EXPECT_EQ(Any(Slot(kappa))->image->path, "Images/sd_kappa_null");
  engine::Node* order = Any("CanvasChara/ButtonOrder");
  EXPECT_FALSE(order->button->interactable);
  EXPECT_EQ(order->image->path, "Images/btn_order_level");
  EXPECT_EQ(AnyText("CanvasChara/TextOrder"), "標準");
  // Pressed anyway (the automation could), it changes nothing.
  order->button->onClick();
  EXPECT_EQ(AnyText(Slot(0, "Text")), "VELKA");
  EXPECT_EQ(g.prefs.GetString("chara_order", ""), "OrderLevel");
}

TEST_F(TutorialChara, OnlyHerEntryOpensAtLevelOneWithTheCheckboxOff) {
  Open();
  TouchTo(48);  // step 47: her entry, and nothing else, to press
  EXPECT_FALSE(Shown("CanvasChara/ImageTouchScreen"));
  EXPECT_FALSE(Usable("CanvasChara/ButtonRtn"));
  EXPECT_TRUE(Usable(Slot(0)));
  EXPECT_TRUE(Shown(Slot(0) + "/TutorialArrow1"));
  for (int pos : {1, 4, 93}) EXPECT_FALSE(Usable(Slot(pos))) << pos;
  Tap(Slot(0));
  ASSERT_TRUE(Shown("CanvasDialog"));
  EXPECT_EQ(AnyText("CanvasDialog/ImageMsgBox/TextLv"), "Lv.1");
  EXPECT_FALSE(Any("CanvasDialog/ImageFlag1")->activeSelf());
  EXPECT_FALSE(Any("CanvasDialog/ToggleMainChara")->toggle->isOn);
  // The dialog's own first line comes with a touch, not with the checkbox it set.
  EXPECT_EQ(step(), 48);
  EXPECT_FALSE(Shown("CanvasDialog/ImageTutorialMsgBox"));
  Touch();
  EXPECT_EQ(step(), 49);
  EXPECT_TRUE(Shown("CanvasDialog/ImageTutorialMsgBox"));
}

TEST_F(TutorialChara, TheCheckboxAndOkHandTheScriptItsStepsAndChooseNothing) {
  OpenDetail();
  TouchTo(55);  // step 54: the checkbox, and not OK
  EXPECT_FALSE(Usable("CanvasDialog/ButtonYes"));
  EXPECT_TRUE(Shown("CanvasDialog/ToggleMainChara/Background/TutorialArrow2"));
  EXPECT_FALSE(Shown("CanvasDialog/ImageTouchScreen"));
  Tap("CanvasDialog/ToggleMainChara");
  EXPECT_EQ(step(), 56);
  EXPECT_TRUE(Shown("CanvasDialog/ImageTouchScreen"));
  EXPECT_FALSE(Shown("CanvasDialog/ImageTutorialMsgBox")) << "a pause after the check";
  Touch();  // 56: chosen, and the checkbox stays so
  EXPECT_FALSE(Usable("CanvasDialog/ToggleMainChara"));
  EXPECT_TRUE(Shown("CanvasDialog/ImageTutorialMsgBox"));
  TouchTo(61);  // 60: OK
  EXPECT_TRUE(Usable("CanvasDialog/ButtonYes"));
  Tap("CanvasDialog/ButtonYes");
  EXPECT_FALSE(Shown("CanvasDialog"));
  EXPECT_EQ(step(), 62);  // 61 ran on the list: back to the play screen
  EXPECT_TRUE(Usable("CanvasChara/ButtonRtn"));
  EXPECT_FALSE(Usable(Slot(0)));
  EXPECT_FALSE(Shown(Slot(0) + "/TutorialArrow1"));
  EXPECT_TRUE(Shown("CanvasChara/ButtonRtn/TutorialArrow2"));
  Tap("CanvasChara/ButtonRtn");
  EXPECT_EQ(step(), 63);
  EXPECT_TRUE(Shown("CanvasGame/ImageBonz"));
  EXPECT_EQ(Any("CanvasGame/ImageBonz")->image->path, "Images/sd_velka");
  EXPECT_TRUE(Shown("CanvasGame/ImageTutorialMsgBox"));
  EXPECT_EQ(Box(), "") << "the character appears without a word";
  // Nothing of the practice reached the stored game.
  EXPECT_EQ(g.prefs.GetString("main_chara", ""), "KAPPA");
  EXPECT_EQ(g.prefs.GetString("chara_order", ""), "OrderLevel");
}

// At step 65 the player taps the character through the touch area, and the
// script waits for the practice score to come back to 100.
TEST_F(TutorialChara, TapsPayTenNeverDoubleAndCountForTheRealCharacter) {
  ctl().setScore(0);
  ctl().seqNo = 62;
  TouchTo(65);
  Touch();  // 65: the box goes, the touch area lets the taps through
  EXPECT_EQ(step(), 65);
  EXPECT_FALSE(Shown("CanvasGame/ImageTutorialMsgBox"));
  EXPECT_TRUE(Shown("CanvasGame/ImageBonz/TutorialArrow1"));
  g.app->audio().ClearHistory();
  // The stored affection would double every other tap in the play scene.
  for (int i = 1; i <= 10; ++i) {
    Tap("ImageBonz");
    EXPECT_EQ(score(), 10 * i) << i;
    EXPECT_EQ(g.Text("CanvasGame/TextScore"), "P：" + std::to_string(10 * i));
    EXPECT_EQ(step(), i < 10 ? 65 : 67) << i;
  }
  EXPECT_TRUE(Shown("CanvasGame/ImageTutorialMsgBox"));
  EXPECT_EQ(Box(), CmnTutorial::GetMes(CmnTutorial::tableMes(), 66, Language::jp));
  EXPECT_FALSE(Shown("CanvasGame/ImageBonz/TutorialArrow1"));
  EXPECT_EQ(Any("ImageBonz")->children().back()->text->fontSize, 32);
  int sounds = 0;
  for (const auto& e : g.app->audio().history()) sounds += e.source == "TutorialSE" && e.clip == "Sounds/tap";
  EXPECT_EQ(sounds, 10);
  // The touch area takes the touches again.
  Touch();
  EXPECT_EQ(step(), 68);
  // The default character's affection is the stored one, and it is kept.
  EXPECT_EQ(g.prefs.GetString("LOVE_VELKA", ""), "1000010");
  EXPECT_EQ(g.prefs.GetString("SCORE", ""), "5000");
  EXPECT_FALSE(g.prefs.HasKey("LOVE_KAPPA")) << "the stored main character is not the tutorial's";
}

TEST_F(TutorialChara, PastTheMarkEveryTapRunsOneStep) {
  ctl().setScore(95);
  ctl().seqNo = 62;
  TouchTo(65);
  Touch();
  Tap("ImageBonz");  // 105: past the mark, the next step waits for the next tap
  EXPECT_EQ(step(), 66);
  Tap("ImageBonz");
  EXPECT_EQ(step(), 67);
  Tap("ImageBonz");
  EXPECT_EQ(step(), 68);
}

}  // namespace
}  // namespace orb
