#pragma once
// The tutorial scene in memory, played the way a player plays it: touches on
// the touch area that is showing, presses on the controls the arrows point at.
#include <gtest/gtest.h>

#include <string>

#include "engine/node.h"
#include "support/game_fixture.h"
#include "tutorial/tutorial_game_manager.h"

namespace orb::testing {

inline Tutorial_GameManager& TutorialController(GameFixture& g) {
  return *g.app->scene()->Find("GameManager")->Get<Tutorial_GameManager>();
}

// A finger on the middle of the screen, as a player touches to read on:
// it lands on whatever takes it there.
inline void TouchMiddle(GameFixture& g) {
  const engine::Vec2 p{360, 640};
  g.app->PointerDown(p);
  g.app->PointerUp(p);
  g.Frames(1);
}

// Touches until the script stands at `seqNo` (it must get there by touches alone).
inline void TouchUntil(GameFixture& g, int seqNo) {
  for (int i = 0; i < 100 && TutorialController(g).seqNo < seqNo; ++i) TouchMiddle(g);
  ASSERT_EQ(TutorialController(g).seqNo, seqNo);
}

class TutorialFixture : public ::testing::Test {
 protected:
  void SetUp() override { g.SetNetworkTime(1704034800); }

  // The tutorial from its first frame; `played` gives it a saved game first.
  void StartTutorial(bool played = true) {
    if (played) g.SeedPlayedGame(5000);
    g.Start("TutorialScene");
    ASSERT_EQ(g.app->ActiveSceneName(), "TutorialScene");
  }

  // A new device: nothing saved, a fresh game object (for tables of cases).
  void Reset() {
    g.prefs = platform::MemoryPrefs([this](const std::string& s) { g.logLines.push_back(s); });
    g.NewApp();
  }

  Tutorial_GameManager& ctl() { return TutorialController(g); }
  int step() { return ctl().seqNo; }
  int64_t score() { return ctl().getScore(); }

  std::string Box(const std::string& screen = "CanvasGame") {
    engine::Node* n = g.app->scene()->FindPath(screen + "/ImageTutorialMsgBox/Text", true).nodes.at(0);
    return n->text ? n->text->text : "";
  }
  bool Shown(const std::string& path) {
    engine::PathMatch m = g.app->scene()->FindPath(path, true);
    return m.nodes.size() == 1 && m.nodes[0]->ActiveInHierarchy();
  }
  bool Usable(const std::string& path) {
    engine::Node* n = g.app->scene()->FindPath(path, true).nodes.at(0);
    return n->button ? n->button->interactable : n->toggle && n->toggle->interactable;
  }

  void Touch() { TouchMiddle(g); }
  void TouchTo(int seqNo) { TouchUntil(g, seqNo); }
  // A press as a finger gives it, refused when something covers the control.
  void Tap(const std::string& path) {
    engine::Node* n = g.Find(path);
    ASSERT_NE(n, nullptr) << path;
    const engine::Vec2 c = n->WorldRect().Center();
    ASSERT_EQ(g.app->HitTest(c), n) << path << " is covered";
    g.app->PointerDown(c);
    g.app->PointerUp(c);
    g.Frames(1);
  }
  // Every waiting orb of a kind, collected with one held swipe.
  void CollectOrbs(ORB_KIND kind, int n = 100) {
    for (engine::Node* orb : g.Orbs(kind)) {
      if (n-- <= 0) break;
      g.TouchHeld(orb);
    }
    g.app->input().SetHeld(false);
    g.Wait(1);
  }

  // The player's way to the facility screen, the practice purchase and back.
  void OpenFacilities() {
    TouchTo(9);
    Tap("ButtonMenu");
  }
  void BuyLantern() {
    OpenFacilities();
    TouchTo(12);
    Tap("CanvasMenu/Content/*[0]/Button");
  }
  void BackFromFacilities() {
    BuyLantern();
    TouchTo(20);
    Tap("CanvasMenu/ButtonRtn");
  }
  // Up to the ten practice orbs on the play screen.
  void ToPracticeOrbs() {
    BackFromFacilities();
    TouchTo(26);
  }

  // The whole tutorial as a player goes through it, up to the touch after
  // its last line; that touch is given without its frame, so what the
  // tutorial wrote can be read before the game scene starts.
  void PlayThrough() {
    ToPracticeOrbs();
    CollectOrbs(ORB_KIND::BLUE);
    TouchTo(31);
    Tap("ButtonGacha");
    TouchTo(35);
    Tap("CanvasDialogGacha/ButtonTicket");
    TouchTo(39);
    Tap("CanvasDialogGacha/ButtonYes");
    g.Wait(4.1);
    Tap("CanvasDialogGacha/GachaScreen");
    TouchTo(43);
    Tap("CanvasDialogGacha/ButtonNo");
    TouchTo(45);
    Tap("ButtonChara");
    TouchTo(48);
    Tap("CanvasChara/Content/*[0]/ButtonSd1");
    TouchTo(55);
    Tap("CanvasDialog/ToggleMainChara");
    TouchTo(61);
    Tap("CanvasDialog/ButtonYes");
    Tap("CanvasChara/ButtonRtn");
    TouchTo(65);
    Touch();
    for (int i = 0; i < 10; ++i) Tap("ImageBonz");
    TouchTo(76);
    g.app->PointerDown({360, 640});
    g.app->PointerUp({360, 640});
  }

  GameFixture g;
};

}  // namespace orb::testing
