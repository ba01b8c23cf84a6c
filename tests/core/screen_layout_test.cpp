// What the play screen and the facility list show beyond their numbers, and
// where things stand: orbs clear of the menu bar, the marks of locked and
// full tiers, the rows' hints and the MAX mark, the scroll bar, the score
// popups' column, and live buttons that look live.
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "core/score_popup.h"
#include "data/facility.h"
#include "facilities/row_marks.h"
#include "support/game_fixture.h"

namespace orb {
namespace {

using engine::Node;
using testing::GameFixture;

constexpr double kSt = 1704034800;

class ScreenLayout : public ::testing::Test, public GameFixture {
 protected:
  void StartGame(const std::map<std::string, int>& levels = {}, int64_t score = 100) {
    SeedPlayedGame(score);
    for (const auto& [key, level] : levels) prefs.SetInt(key, level);
    SetNetworkTime(kSt);
    Start();
    Frames(1);
  }
  bool Active(const std::string& path) {
    Node* n = Find(path);
    return n && n->ActiveInHierarchy();
  }
};

TEST_F(ScreenLayout, EveryOrbAndItsMergedFormStaysAboveTheMenuBar) {
  prefs.SetString("ORB_ONE", "ON");
  prefs.SetInt("ORB", 9);
  StartGame({{"FCLT_OMIKUJI", 1}, {"FCLT_KOMAINU", 1}});
  const float barTop = Find("CanvasGame/MenuBar")->WorldRect().y;
  // Many orbs at random spots, and one merged orb at the lowest spot the rules allow.
  for (int i = 0; i < 300; ++i) gm().CreateOrb(1 + i % 6);
  gm().CreateOrb(1, 5);
  std::vector<Node*> orbs = Orbs(ORB_KIND::BLUE);
  Node* merged = nullptr;
  for (Node* o : orbs)
    if (o->scale.x > 1.5f) merged = o;
  ASSERT_NE(merged, nullptr);
  merged->position = {-300, -400, 0};
  // Through a whole breath of the merged orb's animation, which grows it a little.
  float lowest = 0;
  for (int f = 0; f < 80; ++f) {
    Frames(1);
    for (int k = 0; k < kOrbKindCount; ++k)
      for (Node* o : Orbs(static_cast<ORB_KIND>(k))) lowest = std::max(lowest, o->WorldRect().y + o->WorldRect().h);
  }
  EXPECT_LT(lowest, barTop) << "an orb reaches under the menu bar";
  // A tap on the lowest point of that orb reaches the orb, not a menu button.
  const engine::Rect r = merged->WorldRect();
  Node* hit = app->HitTest({r.x + r.w / 2, r.y + r.h - 2});
  EXPECT_EQ(hit, merged) << (hit ? hit->Path() : "nothing");
}

TEST_F(ScreenLayout, ASwipeFromTheOrbsDownOntoTheMenuDoesNotPressAButton) {
  StartGame();
  Wait(4);
  std::vector<Node*> blue = Orbs(ORB_KIND::BLUE);
  ASSERT_FALSE(blue.empty());
  const engine::Vec2 from = blue.front()->WorldRect().Center();
  const engine::Vec2 to = Find("ButtonConfig")->WorldRect().Center();
  app->PointerDown(from);
  for (int s = 1; s <= 8; ++s) {
    app->PointerMove({from.x + (to.x - from.x) * s / 8, from.y + (to.y - from.y) * s / 8}, true);
    Frames(1);
  }
  app->PointerUp(to);
  Frames(2);
  EXPECT_FALSE(Active("CanvasConfig")) << "the swipe opened the settings";
}

TEST_F(ScreenLayout, TiersShowALockWhileLockedAndACheckWhileFull) {
  // Blue has room, green is full, purple is locked (none of its facilities built).
  prefs.SetInt("ORB_30SEC", 5);
  StartGame({{"FCLT_OMIKUJI", 1}});
  struct Case {
    const char* panel;
    bool lock, full;
  } cases[] = {
      {"PanelOrbBlue", false, false},
      {"PanelOrbGreen", false, true},
      {"PanelOrbPurple", true, false},
      {"PanelOrbGold", true, false},
  };
  for (const Case& c : cases) {
    const std::string p = std::string(c.panel) + "/";
    EXPECT_EQ(Active(p + "ImageLock"), c.lock) << c.panel;
    EXPECT_EQ(Active(p + "ImageFull"), c.full) << c.panel;
  }
  EXPECT_EQ(Text("TextRemTime_5M"), "-");
  EXPECT_EQ(Text("TextRemTime_30S"), "-");
  // Collecting a green orb makes room: the check goes.
  TouchHeld(Orbs(ORB_KIND::GREEN).front());
  Wait(0.6);
  EXPECT_FALSE(Active("PanelOrbGreen/ImageFull"));
}

class FacilityRows : public ScreenLayout {
 protected:
  void Open() {
    Press("ButtonMenu");
    Frames(2);
  }
  static std::string Row(int i, const std::string& part) {
    return "CanvasMenu/Content/*[" + std::to_string(i) + "]/" + part;
  }
};

TEST_F(FacilityRows, ALockedKindsRowsSayWhatTheirFirstLevelBrings) {
  StartGame({{"FCLT_KOMAINU", 3}}, 1000);
  Open();
  // Row 3 (oracle slip) feeds green, still locked; row 5 (guardian dog) feeds purple, built.
  EXPECT_TRUE(Active(Row(3, "TextUnlock")));
  EXPECT_TRUE(Active(Row(3, "ImageOrb/ImageLock")));
  EXPECT_EQ(Text(Row(3, "TextUnlock")), FcltRowMarks::MesUnlocks(ORB_KIND::GREEN, Language::jp));
  EXPECT_FALSE(Active(Row(5, "TextUnlock")));
  EXPECT_FALSE(Active(Row(6, "ImageOrb/ImageLock"))) << "the float's kind is purple, unlocked by the dog";
  EXPECT_FALSE(Active(Row(0, "TextUnlock"))) << "blue is never locked";
}

TEST_F(FacilityRows, ARowAtLevelHundredKeepsItsOrbIconAndSaysMaxLevel) {
  StartGame({{"FCLT_CHOZU", 100}}, 1000);
  Open();
  Node* icon = Find(Row(2, "ImageOrb"));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->image->path, "Images/orb_blue");
  EXPECT_EQ(icon->image->color.a, 1.f);
  EXPECT_EQ(Text(Row(2, "TextAddProdCaption")), FcltRowMarks::MesMaxLevel(Language::jp));
  EXPECT_EQ(Text(Row(2, "TextAddProd")), "P:-");
  EXPECT_EQ(Text(Row(1, "TextAddProdCaption")), FcltRowMarks::MesNextLevel(Language::jp));
  // A disabled level-up button shows its own picture, so its price stays readable.
  Node* button = Find(Row(2, "Button"));
  EXPECT_FALSE(button->button->interactable);
  EXPECT_EQ(button->button->disabledPicture, "Images/ui_btn_levelup_off");
}

// A facility at its top level keeps "-", "P:-" and its disabled button, and
// shows the "MAX" plaque beside its level; the purchase of level 100 puts it
// up at once, and no row below 100 has it.
TEST_F(FacilityRows, ARowAtLevelHundredShowsTheMaxMark) {
  StartGame({{"FCLT_CHOZU", 100}, {"FCLT_SAISENBOX", 99}}, 9'000'000'000'000'000'000);
  Open();
  EXPECT_TRUE(Active(Row(2, "ImageMax")));
  EXPECT_EQ(Text(Row(2, "ImageMax/Text")), "MAX");
  EXPECT_EQ(Text(Row(2, "Button/Text")), "-");
  EXPECT_FALSE(Find(Row(2, "Button"))->button->interactable);
  for (int i : {0, 1, 3}) EXPECT_FALSE(Active(Row(i, "ImageMax"))) << "row " << i;
  Press(Row(1, "Button"));
  Frames(1);
  EXPECT_EQ(Text(Row(1, "txtLv")), "Lv.100");
  EXPECT_EQ(Text(Row(1, "Button/Text")), "-");
  EXPECT_EQ(Text(Row(1, "TextAddProd")), "P:-");
  EXPECT_FALSE(Find(Row(1, "Button"))->button->interactable);
  EXPECT_TRUE(Active(Row(1, "ImageMax")));
}

TEST_F(FacilityRows, TheScrollBarFollowsTheList) {
  StartGame();
  Open();
  Node* view = Find("CanvasMenu/ScrollView");
  Node* track = Find("CanvasMenu/ScrollView/ScrollTrack");
  Node* thumb = Find("CanvasMenu/ScrollView/ScrollTrack/ScrollThumb");
  ASSERT_TRUE(view && track && thumb);
  const float content = view->scroll->content->size.y, shown = view->size.y;
  // At the top: a thumb as long as the share of the list in view, at the top of its track.
  EXPECT_TRUE(track->ActiveInHierarchy());
  EXPECT_NEAR(thumb->size.y, track->size.y * shown / content, 0.5f);
  EXPECT_NEAR(thumb->WorldRect().y, track->WorldRect().y, 0.5f);
  // At the bottom of the list: at the bottom of its track.
  view->scroll->scrollY = content - shown;
  Frames(1);
  EXPECT_NEAR(thumb->WorldRect().y + thumb->WorldRect().h, track->WorldRect().y + track->WorldRect().h, 0.5f);
  // A list that fits its view has no bar.
  view->scroll->content->size.y = shown;
  Frames(1);
  EXPECT_FALSE(track->activeSelf());
}

TEST_F(ScreenLayout, OrbsCollectedTogetherRiseAsAColumnOfPopups) {
  prefs.SetString("ORB_ANIME", "OFF");
  prefs.SetInt("ORB", 10);
  StartGame();
  std::vector<Node*> blue = Orbs(ORB_KIND::BLUE);
  ASSERT_EQ(blue.size(), 10u);
  // One swipe over all ten in one frame.
  for (Node* o : blue) TouchHeld(o);
  std::vector<Node*> popups;
  auto collect = [&] {
    popups.clear();
    for (const auto& c : Find("CanvasGame")->children())
      if (c->name == "ScorePopup" && !c->destroyed()) popups.push_back(c.get());
  };
  collect();
  ASSERT_EQ(popups.size(), 10u) << "one popup per orb";
  Frames(1);
  collect();
  // Each at the spot the game puts it, each starting to rise after the one before.
  double last = -1;
  for (Node* p : popups) {
    EXPECT_EQ(p->position.x, 0);
    EXPECT_EQ(p->position.y, 100);
    const double at = p->Get<ScorePopupMotion>()->startAt();
    EXPECT_GT(at, last);
    last = at;
  }
  // A little later the risen ones stand apart by at least a line of text.
  Frames(8);
  std::vector<float> heights;
  for (Node* p : popups)
    if (p->animAlpha > 0) heights.push_back(p->animOffset.y);
  ASSERT_GE(heights.size(), 4u);
  std::sort(heights.begin(), heights.end());
  for (size_t i = 1; i < heights.size(); ++i)
    EXPECT_GE(heights[i] - heights[i - 1], ScorePopupMotion::kSpeed * ScorePopupMotion::kSpacing - 1);
  // And all are gone half a second after they came.
  Wait(0.5);
  collect();
  EXPECT_TRUE(popups.empty());
}

// A button the player can press never wears a disabled look: the greyed
// pictures belong to buttons that are switched off (their own
// "disabledPicture", or the renderer's dimming).
TEST(LiveButtons, NoPressableButtonShowsADisabledPicture) {
  for (const char* sceneName : {"GameScene", "TutorialScene"}) {
    GameFixture g;
    g.SetNetworkTime(1704034800);
    g.SeedPlayedGame();
    g.Start(sceneName);
    std::set<std::string> greyed = {"Images/ui_btn_disabled"};
    std::vector<Node*> open{&g.app->scene()->root()}, buttons;
    while (!open.empty()) {
      Node* n = open.back();
      open.pop_back();
      if (n->button) {
        buttons.push_back(n);
        if (!n->button->disabledPicture.empty()) greyed.insert(n->button->disabledPicture);
      }
      for (const auto& c : n->children()) open.push_back(c.get());
    }
    ASSERT_GT(buttons.size(), 20u);
    for (Node* b : buttons) {
      if (!b->button->interactable || !b->image) continue;
      EXPECT_FALSE(greyed.count(b->image->path))
          << sceneName << ": " << b->Path() << " is live but looks disabled (" << b->image->path << ")";
    }
  }
}

}  // namespace
}  // namespace orb
