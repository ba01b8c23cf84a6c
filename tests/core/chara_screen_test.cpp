// The character list, its detail dialog, the main-character choice and the
// taps on the main character, in the play scene.
#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include "characters/chara_list.h"
#include "characters/chara_rules.h"
#include "characters/main_chara.h"
#include "data/chara.h"
#include "engine/audio.h"
#include "support/game_fixture.h"

namespace orb {
namespace {

using testing::GameFixture;

class CharaScreen : public ::testing::Test {
 protected:
  // Runs before each test body, so the time is in place when StartGame starts the app. A test that
  // wants no network time has to call FailNetwork before StartGame.
  void SetUp() override { g.SetNetworkTime(1704034800); }
  // The map keys are full preference names, such as LEVEL_PONTA. They are written after the
  // seeding, so they override it, and before Start, so the app comes up with them.
  void StartGame(const std::map<std::string, int>& levels = {}, const std::map<std::string, std::string>& strings = {}) {
    g.SeedPlayedGame(1000);
    for (const auto& [key, level] : levels) g.prefs.SetInt(key, level);
    for (const auto& [key, value] : strings) g.prefs.SetString(key, value);
    g.Start();
  }
  void Open() {
    g.Press("ButtonChara");
    g.Frames(1);
  }
  // Any object, shown or hidden.
  engine::Node* Any(const std::string& path) {
    engine::PathMatch m = g.app->scene()->FindPath(path, true);
    // Two matches count as no match: a path that has become ambiguous gives null instead of an
    // arbitrary node.
    return m.nodes.size() == 1 ? m.nodes[0] : nullptr;
  }
  // All rows have the same name, so a row is picked by its index and a button by its 1-based
  // number. Position 94 is row 94 / 4 = 23 and button 94 % 4 + 1 = 3.
  static std::string Slot(int pos, const std::string& part = "") {
    const std::string s = "CanvasChara/Content/*[" + std::to_string(pos / 4) + "]/ButtonSd" + std::to_string(pos % 4 + 1);
    return part.empty() ? s : s + "/" + part;
  }
  // Each slot keeps its character key in a Text child that is hidden from the player, which is why
  // this goes through Any and not through a lookup of visible objects.
  std::string KeyAt(int pos) {
    engine::Node* t = Any(Slot(pos, "Text"));
    return t && t->text ? t->text->text : "<none>";
  }
  std::string Picture(const std::string& path) {
    engine::Node* n = Any(path);
    return n && n->image ? n->image->path : "<none>";
  }
  bool Shown(const std::string& path) {
    engine::Node* n = Any(path);
    return n && n->ActiveInHierarchy();
  }
  std::string AnyText(const std::string& path) {
    engine::Node* n = Any(path);
    return n && n->text ? n->text->text : "<none>";
  }
  int ListPosition(const std::string& key) {
    // Stops at 95, leaving out the blank slot at the end of the last row. Before the list is built
    // no slot matches and the result is -1.
    for (int pos = 0; pos < 95; ++pos)
      if (KeyAt(pos) == key) return pos;
    return -1;
  }
  void OpenDetail(const std::string& key) {
    const int pos = ListPosition(key);
    // A failed ASSERT leaves only this helper, not the calling test, so it merely keeps the press
    // below from using position -1.
    ASSERT_GE(pos, 0) << key;
    g.Press(Slot(pos));
  }
  // The slot of each row that shows the main-character frame, as positions.
  std::vector<int> FramedSlots() {
    std::vector<int> out;
    // Goes one further than ListPosition, so that a frame wrongly shown on the blank slot is
    // caught too.
    for (int pos = 0; pos < 96; ++pos)
      if (Shown("CanvasChara/Content/*[" + std::to_string(pos / 4) + "]/ImageFrameMainChara" + std::to_string(pos % 4 + 1)))
        out.push_back(pos);
    return out;
  }
  void Tap() { g.Press("ImageBonz"); }
  int64_t Score() { return g.gm().model().Score(); }
  // Counts over the whole audio history, so the number includes every tap since that history
  // began.
  int TapSounds() {
    int n = 0;
    for (const auto& e : g.app->audio().history())
      if (e.kind == engine::AudioEvent::OneShot && e.source == "SE" && e.clip == "Sounds/tap") ++n;
    return n;
  }

  GameFixture g;
};

// ---------------------------------------------------------------- the list

TEST_F(CharaScreen, AFreshGameListsTheWholeRosterWithOnlyTheDefaultCharacterOwned) {
  StartGame();
  Open();
  ASSERT_TRUE(Shown("CanvasChara"));
  engine::Node* content = Any("CanvasChara/Content");
  // 95 characters at four to a row fill 23 rows (92 slots); the last three need a 24th row, whose
  // fourth slot stays blank.
  ASSERT_EQ(content->children().size(), 24u);
  for (const auto& row : content->children()) EXPECT_EQ(row->name, "NodeChara(Clone)");
  auto* list = content->Get<ScrollControllerChara>();
  // The blank slot has no entry here: 96 slots are drawn, but 95 are registered.
  ASSERT_EQ(list->buttonsSd.size(), 95u);

  const std::vector<std::string> roster = chara::StandardOrder();
  for (int pos = 0; pos < 95; ++pos) {
    SCOPED_TRACE(pos);
    const std::string& key = roster[static_cast<size_t>(pos)];
    EXPECT_EQ(KeyAt(pos), key);
    EXPECT_EQ(list->buttonsSd[static_cast<size_t>(pos)]->charaId(), key);
    EXPECT_FALSE(Shown(Slot(pos, "Text"))) << "the key is not shown";
    const bool owned = key == "VELKA";
    // A character not owned is drawn with the silhouette picture, which is the normal picture name
    // plus "_null".
    EXPECT_EQ(Picture(Slot(pos)), CmnChara::GetImgName("ID", key) + (owned ? "" : "_null"));
    EXPECT_EQ(AnyText(Slot(pos, "TextLv")), owned ? "Lv.1" : "");
    EXPECT_FALSE(Shown(Slot(pos, "ImageHeart")));
  }
  EXPECT_EQ(AnyText("CanvasChara/Content/*[0]/TextSd1"), "ベルカ");
  // The last row: three characters and the blank slot.
  EXPECT_EQ(KeyAt(95), "");
  EXPECT_EQ(Picture(Slot(95)), "Images/sd_");
  EXPECT_EQ(AnyText("CanvasChara/Content/*[23]/TextSd4"), "");
  EXPECT_EQ(FramedSlots(), std::vector<int>{0});
  // The order button offers the level order; the caption names the roster order.
  EXPECT_EQ(Picture("CanvasChara/ButtonOrder"), "Images/btn_order_level");
  EXPECT_EQ(g.Text("CanvasChara/TextOrder"), "標準");
}

TEST_F(CharaScreen, LevelOrderIsStableAndStoredAcrossOpenings) {
  // The expected orders are built from the roster itself, so the test depends on positions and not
  // on particular names.
  const std::vector<std::string> roster = chara::StandardOrder();
  // Levels 5, 5, 3 for roster rows 7, 2, 4; nobody else owned.
  StartGame({{"LEVEL_VELKA", 0}, {"LEVEL_" + roster[7], 5}, {"LEVEL_" + roster[2], 5}, {"LEVEL_" + roster[4], 3}});
  Open();
  g.Press("CanvasChara/ButtonOrder");
  EXPECT_EQ(g.prefs.GetString("chara_order", ""), "OrderLevel");
  EXPECT_EQ(Picture("CanvasChara/ButtonOrder"), "Images/btn_order_standard");
  EXPECT_EQ(g.Text("CanvasChara/TextOrder"), "レベル順");

  // The two characters at level 5 tie and must keep their roster order, 2 before 7, although 7 was
  // listed first above. Level 3 follows, then everybody at level 0 in roster order.
  std::vector<std::string> expected{roster[2], roster[7], roster[4]};
  for (size_t r = 0; r < roster.size(); ++r)
    if (r != 2 && r != 7 && r != 4) expected.push_back(roster[r]);
  for (int pos = 0; pos < 95; ++pos) EXPECT_EQ(KeyAt(pos), expected[static_cast<size_t>(pos)]) << pos;
  EXPECT_EQ(AnyText(Slot(0, "TextLv")), "Lv.5");
  // Position 3 is the first character not owned. That is VELKA, whose level was set to 0 above
  // because a new game gives her level 1.
  EXPECT_EQ(AnyText(Slot(3, "TextLv")), "");

  // Closed and opened again, even after a restart, the list keeps the level order.
  g.Press("CanvasChara/ButtonRtn");
  // The new app has to take the order from the stored chara_order, since the list that was sorted
  // belongs to the old one.
  g.NewApp();
  g.Start();
  Open();
  EXPECT_EQ(KeyAt(0), roster[2]);
  EXPECT_EQ(g.Text("CanvasChara/TextOrder"), "レベル順");
  // The button is a two-way switch: from the level order it goes back to the roster order and
  // stores that.
  g.Press("CanvasChara/ButtonOrder");
  EXPECT_EQ(KeyAt(0), roster[0]);
  EXPECT_EQ(g.prefs.GetString("chara_order", ""), "OrderStandard");
}

TEST_F(CharaScreen, AnEditedOrderValueShowsTheRosterOrderAndTheButtonRepairsIt) {
  // The value is neither OrderStandard nor OrderLevel. It is treated as the roster order, so the
  // next press switches to the level order and overwrites it.
  StartGame({}, {{"chara_order", "sideways"}});
  Open();
  EXPECT_EQ(Any("CanvasChara/Content")->children().size(), 24u);
  EXPECT_EQ(KeyAt(0), "VELKA");
  g.Press("CanvasChara/ButtonOrder");
  EXPECT_EQ(g.prefs.GetString("chara_order", ""), "OrderLevel");
}

TEST_F(CharaScreen, TheListScrollsAndEachOpeningStartsAtTheTop) {
  StartGame();
  Open();
  engine::Node* view = Any("CanvasChara/ScrollView");
  engine::Node* last = Any(Slot(94));
  // World y grows downwards here, so content that scrolls up gets a smaller y.
  const float before = last->WorldRect().y;
  g.app->Wheel(-200, {360, 600});
  const float scrolled = view->scroll->scrollY;
  EXPECT_GT(scrolled, 0);
  EXPECT_LT(last->WorldRect().y, before) << "the content moved up";
  // Far down is as far as the list goes: its last row inside the view.
  g.app->Wheel(-10000, {360, 600});
  // The furthest scroll is the content height less the view height, where the bottom edges of the
  // two meet.
  EXPECT_FLOAT_EQ(view->scroll->scrollY, Any("CanvasChara/Content")->size.y - view->size.y);
  const engine::Rect lastRow = Any("CanvasChara/Content/*[23]")->WorldRect();
  const engine::Rect box = view->WorldRect();
  EXPECT_LE(lastRow.y + lastRow.h, box.y + box.h + 1);
  g.Press("CanvasChara/ButtonRtn");
  Open();
  // The same view node is read again after closing and reopening, so the 0 shows that opening
  // reset the offset left by the long scroll.
  EXPECT_EQ(view->scroll->scrollY, 0);
}

TEST_F(CharaScreen, SilhouettesAndTheBlankSlotOpenNothing) {
  StartGame();
  Open();
  // In a new game 1 and 94 are characters not owned, the latter the last in the roster, and 95 is
  // the blank slot.
  for (int pos : {1, 94, 95}) {
    g.Press(Slot(pos));
    EXPECT_FALSE(Shown("CanvasDialog")) << pos;
  }
  // The counter-check: an owned slot pressed the same way does open the dialog, so the silence
  // above isn't due to the press itself.
  g.Press(Slot(0));
  EXPECT_TRUE(Shown("CanvasDialog"));
}

// ---------------------------------------------------------------- the detail

TEST_F(CharaScreen, DetailShowsOneFlagPerHundredLevels) {
  struct Case {
    int level;
    int flags;
  };
  StartGame();
  // The count is the level divided by 100, rounded down: 99 gives 0, 250 gives 2, and 1000 lights
  // all ten flags. The pairs 99/100 and 999/1000 sit on either side of a step.
  for (const Case c : {Case{1, 0}, Case{99, 0}, Case{100, 1}, Case{250, 2}, Case{999, 9}, Case{1000, 10}}) {
    SCOPED_TRACE(c.level);
    // Written while the list is closed. Each round closes the dialog and the list at its end, so
    // that the next Open shows the new level.
    g.prefs.SetInt("LEVEL_VELKA", c.level);
    Open();
    OpenDetail("VELKA");
    EXPECT_EQ(g.Text("CanvasDialog/ImageMsgBox/TextLv"), "Lv." + std::to_string(c.level));
    for (int m = 1; m <= 10; ++m) EXPECT_EQ(Shown("CanvasDialog/ImageFlag" + std::to_string(m)), m <= c.flags) << m;
    g.Press("CanvasDialog/ButtonYes");
    g.Press("CanvasChara/ButtonRtn");
  }
}

TEST_F(CharaScreen, DetailShowsNameKeyPictureAndTheAbilitiesAtTheirThresholds) {
  // PONTA's abilities come at levels 1, 2, 10, 40, 70, 79.
  StartGame({{"LEVEL_PONTA", 40}});
  Open();
  OpenDetail("PONTA");
  ASSERT_TRUE(Shown("CanvasDialog"));
  EXPECT_EQ(AnyText("CanvasDialog/TextCharaId"), "PONTA");
  EXPECT_EQ(AnyText("CanvasDialog/ImageMsgBox/Text[0]"), CmnChara::GetLongName("ID", "PONTA", Language::jp));
  EXPECT_EQ(Picture("CanvasDialog/ImageMsgBox/Image"), "Images/sd_ponta");
  // Gained abilities are written in white and the others in mid grey, 128 / 255 or about 0.502 per
  // channel.
  const engine::Color white{1, 1, 1, 1}, grey{128 / 255.f, 128 / 255.f, 128 / 255.f, 1};
  struct Row {
    int j;
    const char* level;
    const char* picture;
    const char* description;
    bool gained;
  };
  // The number j is the ability's place in the dialog, starting at 1. At level 40 the fourth
  // ability (40) is already gained, while the fifth (70) and sixth (79) are still grey.
  const Row rows[] = {
      {1, "Lv.1", "Images/orb_red", "生産時間 -1分30秒", true},
      {3, "Lv.10", "Images/orb_purple", "生産時間 -12秒", true},
      {4, "Lv.40", "Images/orb_purple", "生産時間 -10秒", true},  // exactly at its threshold
      {5, "Lv.70", "Images/orb_red", "生産時間 -5秒", false},
      {6, "Lv.79", "Images/orb_gold", "生産時間 -5分", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.j);
    const std::string j = std::to_string(r.j);
    EXPECT_EQ(AnyText("CanvasDialog/TextOrbLv_" + j), r.level);
    EXPECT_EQ(Picture("CanvasDialog/ImageOrbLv_" + j), r.picture);
    EXPECT_EQ(AnyText("CanvasDialog/TextOrbLvDesc_" + j), r.description);
    for (const char* part : {"TextOrbLv_", "TextOrbLvDesc_"}) {
      const engine::Color c = Any(std::string("CanvasDialog/") + part + j)->text->color;
      const engine::Color want = r.gained ? white : grey;
      EXPECT_FLOAT_EQ(c.r, want.r);
      EXPECT_FLOAT_EQ(c.g, want.g);
      EXPECT_FLOAT_EQ(c.b, want.b);
    }
  }
  // A capacity ability reads as a count.
  g.Press("CanvasDialog/ButtonYes");
  // The same dialog objects are filled again for another character, so the texts left from PONTA
  // must be replaced.
  OpenDetail("VELKA");
  EXPECT_EQ(AnyText("CanvasDialog/TextOrbLvDesc_2"), "最大数　 +1");
}

TEST_F(CharaScreen, HeartsAppearAtAHundredThousandTaps) {
  struct Case {
    const char* affection;
    float fill;
    bool full;
  };
  // The fill is the affection divided by 100,000 and kept within 0 to 1: 50000 gives 0.5 and
  // 987654321 gives 1. A negative or unreadable value counts as 0.
  const Case cases[] = {
      {"0", 0.f, false}, {"50000", 0.5f, false}, {"99999", 0.99999f, false}, {"100000", 1.f, true},
      {"987654321", 1.f, true}, {"-5", 0.f, false}, {"not a number", 0.f, false},
  };
  StartGame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.affection);
    g.prefs.SetString("LOVE_VELKA", c.affection);
    Open();
    EXPECT_EQ(Shown(Slot(0, "ImageHeart")), c.full);
    EXPECT_EQ(Shown(Slot(0, "ImageHeartMax")), c.full);
    OpenDetail("VELKA");
    // The tolerance has to stay below 0.00001, the gap between 99,999 taps and a full gauge.
    EXPECT_NEAR(Any("CanvasDialog/ImageLoveGauge")->image->fillAmount, c.fill, 1e-6);
    EXPECT_EQ(Picture("CanvasDialog/ImageHeartMax"), c.full ? "Images/heart_max" : "Images/ui_blank");
    // ButtonNo closes the dialog just as ButtonYes does in the other tests.
    g.Press("CanvasDialog/ButtonNo");
    EXPECT_FALSE(Shown("CanvasDialog"));
    g.Press("CanvasChara/ButtonRtn");
  }
}

TEST_F(CharaScreen, HelpBoxOpensAndClosesInsideTheDialog) {
  StartGame();
  Open();
  OpenDetail("VELKA");
  EXPECT_FALSE(Shown("CanvasDialog/ImageHelpBox"));
  g.Press("CanvasDialog/ButtonHelp");
  EXPECT_TRUE(Shown("CanvasDialog/ImageHelpBox"));
  g.Press("CanvasDialog/ButtonHelpOk");
  EXPECT_FALSE(Shown("CanvasDialog/ImageHelpBox"));
  EXPECT_TRUE(Shown("CanvasDialog"));
}

// ---------------------------------------------------------------- the main character

TEST_F(CharaScreen, ChoosingAMainCharacterMovesTheFrameThePictureAndTheLock) {
  StartGame({{"LEVEL_PONTA", 3}});
  Open();
  // One toggle serves the details of all characters, so the node can be fetched while the dialog
  // is still hidden and checked again after each opening.
  engine::Node* toggle = Any("CanvasDialog/ToggleMainChara");
  OpenDetail("VELKA");
  EXPECT_TRUE(toggle->toggle->isOn);
  EXPECT_FALSE(toggle->toggle->interactable) << "the main character cannot be switched off";
  g.Press("CanvasDialog/ButtonYes");

  OpenDetail("PONTA");
  EXPECT_FALSE(toggle->toggle->isOn);
  ASSERT_TRUE(toggle->toggle->interactable);
  // Taken just before the press, so that only a flush caused by the choice can raise the count.
  const int flushes = g.prefs.flushCount();
  g.Press("CanvasDialog/ToggleMainChara");
  EXPECT_EQ(g.prefs.GetString("main_chara", ""), "PONTA");
  EXPECT_GT(g.prefs.flushCount(), flushes) << "the choice is durable at once";
  EXPECT_EQ(Picture("ImageBonz"), "Images/sd_ponta");
  EXPECT_FALSE(toggle->toggle->interactable);
  // Comparing the whole list of framed slots proves both halves of the move: PONTA has the frame
  // and VELKA has lost it.
  EXPECT_EQ(FramedSlots(), std::vector<int>{ListPosition("PONTA")});
  g.Press("CanvasDialog/ButtonYes");

  // The previous main character's toggle is usable again.
  OpenDetail("VELKA");
  EXPECT_FALSE(toggle->toggle->isOn);
  EXPECT_TRUE(toggle->toggle->interactable);
  // The choice survives a new list and a restart.
  g.Press("CanvasDialog/ButtonNo");
  g.Press("CanvasChara/ButtonRtn");
  g.NewApp();
  g.Start();
  EXPECT_EQ(Picture("ImageBonz"), "Images/sd_ponta");
  Open();
  EXPECT_EQ(FramedSlots(), std::vector<int>{ListPosition("PONTA")});
}

TEST_F(CharaScreen, ATapPaysTenPointsALevelAndSometimesDouble) {
  // Level 37 pays 37 * 10 = 370 points, or 740 when doubled. The high affection makes doubled taps
  // turn up within the 40 tries.
  StartGame({{"LEVEL_VELKA", 37}}, {{"LOVE_VELKA", "600000"}});
  // Fixes the random sequence, so that the run gives the same mix of normal and doubled taps each
  // time.
  g.app->Seed(11);
  int normal = 0, doubled = 0;
  for (int i = 0; i < 40; ++i) {
    const int64_t before = Score();
    Tap();
    const int64_t gain = Score() - before;
    ASSERT_TRUE(gain == 370 || gain == 740) << gain;
    (gain == 740 ? doubled : normal)++;
    // The newest popup shows the points, larger for a doubled tap.
    engine::Node* bonz = Any("ImageBonz");
    // A new popup is appended as the last child. It is read before the next frame, while it still
    // stands at its starting height.
    const engine::Node* popup = bonz->children().back().get();
    EXPECT_EQ(popup->text->text, std::to_string(gain));
    EXPECT_EQ(popup->text->fontSize, gain == 740 ? 60 : 32);
    EXPECT_EQ(popup->position.y, 100);
    // The heart effect stands just behind the character.
    engine::Node* canvas = Any("CanvasGame");
    const auto& kids = canvas->children();
    // Earlier siblings are drawn first, so the effect has to be the sibling directly before the
    // character. The check on 0 protects the index at - 1 below.
    const int at = bonz->SiblingIndex();
    ASSERT_GT(at, 0);
    EXPECT_EQ(kids[static_cast<size_t>(at - 1)]->name, gain == 740 ? "HeartEffectLarge" : "HeartEffect");
    g.Frames(1);
  }
  EXPECT_GT(normal, 0);
  EXPECT_GT(doubled, 0);
  // Affection rises by one per tap whether or not the points were doubled: 600000 + 40.
  EXPECT_EQ(g.prefs.GetString("LOVE_VELKA", ""), "600040");
  EXPECT_EQ(TapSounds(), 40);
  EXPECT_EQ(g.Text("TextScore"), "P：" + FormatN0(Score()));
  // Popups and hearts leave after their time.
  g.Wait(1.1);
  EXPECT_EQ(Any("ImageBonz")->children().size(), 0u);
  EXPECT_EQ(g.app->scene()->FindPath("HeartEffect", true).nodes.size(), 0u);
}

TEST_F(CharaScreen, TheHundredThousandthTapFillsTheGaugeAndMarksTheList) {
  StartGame({{"LEVEL_VELKA", 2}}, {{"LOVE_VELKA", "99998"}});
  // Builds the list once, so that its entries exist and the later taps have something to mark
  // while it is closed.
  Open();
  g.Press("CanvasChara/ButtonRtn");
  Tap();
  EXPECT_NEAR(Any("ImageGauge/ImageLoveGauge")->image->fillAmount, 0.99999f, 1e-6);
  EXPECT_FALSE(Shown("ImageGauge/ImageHeartMax"));
  EXPECT_FALSE(Shown(Slot(0, "ImageHeart")));
  Tap();  // the 100,000th
  EXPECT_EQ(g.prefs.GetString("LOVE_VELKA", ""), "100000");
  EXPECT_FLOAT_EQ(Any("ImageGauge/ImageLoveGauge")->image->fillAmount, 1.f);
  EXPECT_TRUE(Any("ImageGauge/ImageHeartMax")->activeSelf());
  // The list is closed, so Shown would be false here in any case. The heart's own active flag
  // tells whether the tap marked the entry.
  EXPECT_TRUE(Any(Slot(0, "ImageHeart"))->activeSelf());
  EXPECT_TRUE(Any(Slot(0, "ImageHeartMax"))->activeSelf());
}

TEST_F(CharaScreen, AffectionAndScoreStopAtTheTopOfTheirRange) {
  const int64_t top = std::numeric_limits<int64_t>::max();
  // The first tap brings the affection to the top, and the two after it must leave it there
  // instead of wrapping round to a negative number.
  StartGame({{"LEVEL_VELKA", 1000}}, {{"LOVE_VELKA", std::to_string(top - 1)}});
  // A tap at level 1000 pays at least 10,000 points, but only 5,000 fit, so the first tap already
  // has to be cut off at the top.
  g.gm().model().Commit(ModelChange().SetScore(top - 5000));
  for (int i = 0; i < 3; ++i) Tap();
  EXPECT_EQ(g.prefs.GetString("LOVE_VELKA", ""), std::to_string(top));
  EXPECT_EQ(Score(), top);
  EXPECT_FLOAT_EQ(Any("ImageGauge/ImageLoveGauge")->image->fillAmount, 1.f);
}

TEST_F(CharaScreen, ANegativeStoredLevelPaysNothingRatherThanTakingPoints) {
  // Ten points a level would make this -70 a tap. The payment stops at 0, but the tap still counts
  // as affection.
  StartGame({{"LEVEL_VELKA", -7}});
  const int64_t before = Score();
  Tap();
  EXPECT_EQ(Score(), before);
  EXPECT_EQ(g.prefs.GetString("LOVE_VELKA", ""), "1");
}

TEST_F(CharaScreen, AnUnknownStoredMainCharacterIsTheDefaultOneEverywhere) {
  StartGame({{"LEVEL_VELKA", 4}}, {{"main_chara", "NOBODY"}});
  EXPECT_EQ(Picture("ImageBonz"), "Images/sd_velka");
  const int64_t before = Score();
  Tap();
  // Level 4 pays 40, or 80 if the tap happens to be doubled, so only the lower bound is fixed.
  EXPECT_GE(Score() - before, 40);
  EXPECT_EQ(g.prefs.GetString("LOVE_VELKA", ""), "1");
  // The tap must be booked under the character actually shown, without creating a value for the
  // unknown key.
  EXPECT_FALSE(g.prefs.HasKey("LOVE_NOBODY"));
  Open();
  EXPECT_EQ(FramedSlots(), std::vector<int>{0});
}

// ---------------------------------------------------------------- the gauge and the store

TEST_F(CharaScreen, TheGaugeRisesHoldsAndSinksOnTheFixedStep) {
  StartGame();
  engine::Node* bar = Any("ImageGauge/ImageLoveGauge");
  auto* cm = Any("ImageBonz")->Get<CharaManager>();
  EXPECT_EQ(bar->image->color.a, 0) << "hidden before the first tap";
  Tap();
  EXPECT_TRUE(cm->isFadeIn);
  g.Wait(0.5);  // 25 steps of 0.02 s
  // The opacity grows by about 0.02 a step, so 25 steps give about 0.5. The tolerance allows two
  // steps more or less.
  EXPECT_NEAR(bar->image->color.a, 0.5f, 0.05f);
  // After 1.3 s in all, alfa has gone past 1 and turned round, yet it is still above 1. That
  // stretch is what keeps the gauge fully visible for a moment.
  g.Wait(0.8);
  EXPECT_FALSE(cm->isFadeIn);
  EXPECT_TRUE(cm->isFadeOut);
  EXPECT_FLOAT_EQ(bar->image->color.a, 1.f) << "over 1 is drawn opaque";
  // A tap while it sinks raises it again from where it is.
  g.Wait(0.6);
  const float sinking = cm->alfa;
  ASSERT_LT(sinking, 1.2f);
  Tap();
  // Three frames are 0.05 s, enough for at least two fixed steps of 0.02 s to raise alfa again.
  g.Frames(3);
  EXPECT_TRUE(cm->isFadeIn);
  EXPECT_GT(cm->alfa, sinking);
  g.Wait(5);
  EXPECT_FALSE(cm->isFadeIn || cm->isFadeOut);
  EXPECT_GT(bar->image->color.a, 0) << "the last opacity written stays";
  EXPECT_LT(bar->image->color.a, 0.05f);
  for (const char* part : {"ImageHeart", "ImageBaseGauge"})
    EXPECT_FLOAT_EQ(Any(std::string("ImageGauge/") + part)->image->color.a, bar->image->color.a) << part;
}

TEST_F(CharaScreen, ABurstOfTapsLosesNoneAndCommitsOncePerFrame) {
  // No network time: no orbs come due, so nothing else flushes meanwhile.
  g.FailNetwork();
  StartGame({{"LEVEL_VELKA", 3}});
  // With flushes held, a tap only leaves a commit owed, and the end of the frame settles it for
  // all the taps of that frame.
  g.prefs.HoldFlushes(true);  // as the front ends run the game
  const int64_t score = Score();
  const int before = g.prefs.commitCount();
  int taps = 0;
  for (int frame = 0; frame < 30; ++frame) {  // half a second, four taps a frame
    for (int k = 0; k < 4; ++k, ++taps) Tap();
    g.Frames(1);
    ASSERT_FALSE(g.prefs.commitOwed()) << "a frame's taps are durable when it ends";
  }
  EXPECT_EQ(g.prefs.commitCount() - before, 30) << "one commit per frame, not per tap";
  EXPECT_EQ(g.prefs.GetString("LOVE_VELKA", ""), std::to_string(taps));
  // 120 taps at level 3 pay at least 30 * 120 = 3,600 points; doubled taps can only add to that.
  EXPECT_GE(Score() - score, 30 * taps);
  // Both values are read from the store, so a commit that carried only one of them would show
  // here.
  EXPECT_EQ(g.prefs.GetString("SCORE", ""), std::to_string(Score())) << "score and affection go together";
  g.Wait(3);
  EXPECT_EQ(g.prefs.commitCount() - before, 30) << "no taps, no commits";
}

// The refresh hook the gacha and the restore use.
TEST_F(CharaScreen, RefreshHooksRedrawEntriesInPlace) {
  StartGame();
  Open();
  auto* list = ScrollControllerChara::Of(Any("CanvasChara"));
  ASSERT_NE(list, nullptr);
  const int pos = ListPosition("KAPPA");
  EXPECT_EQ(Picture(Slot(pos)), "Images/sd_kappa_null");
  g.gm().model().Commit(ModelChange().SetCharaLevel("KAPPA", 1));
  EXPECT_TRUE(list->RefreshEntry("KAPPA"));
  EXPECT_EQ(Picture(Slot(pos)), "Images/sd_kappa");
  EXPECT_EQ(AnyText(Slot(pos, "TextLv")), "Lv.1");
  EXPECT_EQ(ListPosition("KAPPA"), pos) << "in place, not re-sorted";
  // The result tells whether an entry with that key was found, so an unknown key is reported and
  // not ignored silently.
  EXPECT_FALSE(list->RefreshEntry("NOBODY"));
  // A restore changes many values and the main character at once.
  g.gm().model().Commit(
      ModelChange().SetCharaLevel("TENGU", 100).SetAffection("TENGU", 100000).SetString("main_chara", "TENGU"));
  // Redraws all entries at once: the checks below cover the level text, the heart and the frame,
  // which has to leave VELKA's slot.
  list->RefreshAll();
  EXPECT_EQ(AnyText(Slot(ListPosition("TENGU"), "TextLv")), "Lv.100");
  EXPECT_TRUE(Shown(Slot(ListPosition("TENGU"), "ImageHeart")));
  EXPECT_EQ(FramedSlots(), std::vector<int>{ListPosition("TENGU")});
}

TEST_F(CharaScreen, RefreshBeforeTheListIsBuiltDoesNothing) {
  StartGame();
  auto* list = ScrollControllerChara::Of(Any("CanvasChara"));
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->built());
  // VELKA is a valid key, so the false comes from there being no entries yet.
  EXPECT_FALSE(list->RefreshEntry("VELKA"));
  list->RefreshAll();
  // A refresh must not build the rows as a side effect; that is left to the opening of the list.
  EXPECT_EQ(Any("CanvasChara/Content")->children().size(), 0u);
}

}  // namespace
}  // namespace orb
