// The presentation of a draw, on the game's own clock: what shows when, in
// which order it is layered, and what a touch at the end takes away.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "gacha_support.h"

namespace orb {
namespace {

using testing::GachaScene;

// Plays one-draws and ten-draws through the dialog's buttons and checks, on simulated frames,
// which presentation objects exist, how they are layered and when they go. Each test seeds the
// store, starts the scene, opens the dialog and then moves time with Frames or Wait. Expectations
// read the dialog's live children, the audio history and the draw's own log lines, so the outcome
// of the random draw need not be known. All tests work on the fixture's one game and store, and
// settings are stored before the scene starts.
class Presentation : public GachaScene {
 protected:
  // The fast flag goes into the store after SeedGame and before StartGame, so the scene and the
  // dialog come up with it already stored.
  void OpenWith(int tickets, bool fast = false) {
    SeedGame(100, tickets);
    if (fast) store.SetInt("TOGGLE_FAST_GACHA", 1);
    StartGame();
    Open();
    g.Frames(1);
  }
  // Sibling order stands for drawing order: a higher index lies on top. A part that is not shown
  // gives -1, which is below any real index, so a test should also check that the part is present.
  int Index(const std::string& name) {
    engine::Node* n = Shown(name);
    return n ? n->SiblingIndex() : -1;
  }
  // The level line each result of the last ten-draw must show, from the draw's log.
  std::vector<std::string> TenLevels() {
    // Collects from the whole log, so it gives ten entries only while a single ten-draw has been
    // made. The offset 4 skips " Lv.", and stoi stops at the first character after the digits:
    // "Lv.12" comes out as "Lv.12", level 1 as "New !".
    std::vector<std::string> out;
    for (const auto& l : g.logLines) {
      const auto at = l.find(" Lv.");
      if (l.rfind("gacha10: i=", 0) != 0 || at == std::string::npos) continue;
      const int level = std::stoi(l.substr(at + 4));
      out.push_back(level == 1 ? "New !" : "Lv." + std::to_string(level));
    }
    return out;
  }
};

TEST_F(Presentation, OneDrawTimeline) {
  OpenWith(1);
  g.app->audio().ClearHistory();
  g.Press("CanvasDialogGacha/ButtonYes");
  g.Frames(1);
  for (const char* part : {"GachaEffect", "GachaWhiteOut", "GachaBack", "GachaCapsule", "GachaLogoGet", "GachaLevelDisp"})
    EXPECT_EQ(Count(part), 1) << part;
  // Layers: backdrop, flash, capsule, effect, logo and level line, touch area.
  EXPECT_LT(Index("ImageMsgBox"), Index("GachaBack"));
  EXPECT_LT(Index("GachaBack"), Index("GachaWhiteOut"));
  EXPECT_LT(Index("GachaWhiteOut"), Index("GachaCapsule"));
  EXPECT_LT(Index("GachaCapsule"), Index("GachaEffect"));
  EXPECT_LT(Index("GachaEffect"), Index("GachaLogoGet"));
  g.Wait(0.85);
  EXPECT_EQ(Count("GachaEffect"), 0) << "the draw effect lasts 0.8 s";
  // The two waits close in on the touch area's arrival at 4 s from both sides: absent just before,
  // present just after.
  g.Wait(3.0);  // 3.9 s
  EXPECT_EQ(Count("GachaScreen"), 0);
  g.Wait(0.2);  // 4.1 s
  ASSERT_EQ(Count("GachaScreen"), 1);
  EXPECT_GT(Index("GachaScreen"), Index("GachaLevelDisp"));
  EXPECT_EQ(ShownText("GachaScreen", "TextHint"), "画面をタッチしてね");
  g.Wait(2);  // 6.1 s
  EXPECT_EQ(Count("GachaWhiteOut"), 0) << "the white flash goes after 6 s";
  EXPECT_EQ(Count("GachaCapsule"), 1) << "the result waits for the touch";
  g.Press("CanvasDialogGacha/GachaScreen");
  g.Frames(1);
  for (const char* part : {"GachaBack", "GachaCapsule", "GachaLogoGet", "GachaLevelDisp", "GachaAbilityDisp", "GachaScreen"})
    EXPECT_EQ(Count(part), 0) << part;
  EXPECT_FALSE(One().presenting());
  EXPECT_EQ(g.app->audio().mixer.currentState(), "optionSoundShot");
  EXPECT_FALSE(Enabled("CanvasDialogGacha/ButtonYes")) << "the last ticket is spent";
}

// Frame by frame: result i comes at 3i s and, but for the last, stays on
// screen (under the next one for its last second) until it goes 4 s after it
// came; cymbals at 6, 9 ... 30 s; the touch area at 32 s.
TEST_F(Presentation, TenDrawNormalTimelineAtTheFrame) {
  OpenWith(10);
  g.Press("CanvasDialogGacha/ButtonYes10");
  // Read straight after the press, before any frame runs: the whole draw is logged at once and
  // only its showing is spread over time.
  const std::vector<std::string> levels = TenLevels();
  ASSERT_EQ(levels.size(), 10u);
  DialogGacha& ten = Ten();
  constexpr int kNever = -1;
  std::array<int, 10> came, went;
  came.fill(kNever);
  went.fill(kNever);
  // A token expires with its node, so removal can be noticed without touching a node that may be
  // gone.
  std::array<std::weak_ptr<bool>, 10> alive;
  int touchAt = kNever;
  std::vector<int> cymbals;
  int heard = 0;
  for (int frame = 1; frame <= 33 * 60; ++frame) {
    g.Frames(1);
    for (int i = 0; i < 10; ++i) {
      SCOPED_TRACE("result " + std::to_string(i) + ", frame " + std::to_string(frame));
      engine::Node* cap = ten.capsule10[static_cast<size_t>(i)].get();
      if (came[i] == kNever && cap) {
        came[i] = frame;
        alive[i] = cap->AliveToken();
        EXPECT_EQ(cap->FindDescendant("TextSeq")->text->text, std::to_string(i + 1) + " / 10");
        EXPECT_EQ(ten.levelDisp10[static_cast<size_t>(i)].get()->FindDescendant("Text")->text->text,
                  levels[static_cast<size_t>(i)]);
      }
      if (came[i] != kNever && went[i] == kNever) {
        // Must come before any use of the node: an expired token or an emptied slot both count as
        // removed.
        if (alive[i].expired() || !cap) {
          went[i] = frame;
        } else {
          EXPECT_TRUE(cap->ActiveInHierarchy()) << "on screen until it is removed";
          // The previous slot is empty once that result has gone, and result 0 has none before it;
          // the layering is compared only while both exist.
          if (engine::Node* before = i > 0 ? ten.capsule10[static_cast<size_t>(i - 1)].get() : nullptr) {
            EXPECT_GT(cap->SiblingIndex(), before->SiblingIndex()) << "over the one before";
          }
        }
      }
    }
    const int now = Sounds("Sounds/cymbals");
    // Catches up with the history, noting the current frame once per new sound, so two cymbals in
    // one frame would give two entries and fail the count of nine.
    for (; heard < now; ++heard) cymbals.push_back(frame);
    if (touchAt == kNever && Count("GachaScreen10") == 1) touchAt = frame;
  }
  // Within a frame of the timeline: 3 s are 180 frames.
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE("result " + std::to_string(i));
    EXPECT_NEAR(came[i], i == 0 ? 1 : 180 * i, 1) << "comes at " << 3 * i << " s";
    if (i < 9) {
      ASSERT_NE(went[i], kNever);
      // Result 2, for example, comes at frame 360 and goes at 600, which is 60 frames after result
      // 3 came at 540.
      EXPECT_NEAR(went[i] - came[i], 240, 1) << "removed 4 s after it came";
    } else {
      EXPECT_EQ(went[i], kNever) << "the last result stays";
    }
  }
  ASSERT_EQ(cymbals.size(), 9u);
  // The first cymbal (k = 0) falls at frame 360, or 6 s, and the last (k = 8) at 1800, or 30 s.
  for (size_t k = 0; k < cymbals.size(); ++k) EXPECT_NEAR(cymbals[k], 180 * (k + 2), 1) << "cymbal " << k;
  EXPECT_NEAR(touchAt, 32 * 60, 1);
  ASSERT_FALSE(alive[9].expired());
  g.Press("CanvasDialogGacha/GachaScreen10");
  g.Frames(1);
  EXPECT_TRUE(alive[9].expired());
  EXPECT_EQ(Count("GachaBack"), 0);
  EXPECT_FALSE(Enabled("CanvasDialogGacha/ButtonYes10"));
  EXPECT_FALSE(Enabled("CanvasDialogGacha/ButtonYes"));
}

// The result that gives way is drawn fading over its last second, never hidden.
TEST_F(Presentation, TheResultGivingWayFadesUnderTheNextOne) {
  OpenWith(10);
  g.Press("CanvasDialogGacha/ButtonYes10");
  g.Frames(180);  // result 1 has just come
  engine::Node* first = Ten().capsule10[0].get();
  ASSERT_NE(first, nullptr);
  engine::Node* frame = first->FindDescendant("Frame");
  // Taken as the fade is about to begin, so it stands for full opacity; the second result is
  // measured against it below.
  const float before = frame->image->color.a;
  // Halfway through the last second, from 3 to 4 s. The wide bounds of 0.2 and 0.8 ask for a fade
  // under way, not for an exact curve.
  g.Frames(30);  // 3.5 s
  ASSERT_FALSE(first->destroyed());
  EXPECT_TRUE(first->ActiveInHierarchy());
  EXPECT_GT(frame->image->color.a, 0.2f * before);
  EXPECT_LT(frame->image->color.a, 0.8f * before);
  engine::Node* second = Ten().capsule10[1].get();
  ASSERT_NE(second, nullptr);
  EXPECT_FLOAT_EQ(second->FindDescendant("Frame")->image->color.a, before) << "the newest shows whole";
}

TEST_F(Presentation, TenDrawFastTimeline) {
  SeedGame(100, 10);
  store.SetInt("TOGGLE_FAST_GACHA", 1);
  store.SetInt("FCLT_AKSIC", 1);
  // Overwrites the level SeedGame gave. From 999 any draw reaches the cap of 1000, and a repeat
  // stays there, so whichever characters come up the gold bonus is due.
  for (size_t r = 0; r < CmnChara::tableChara().rowCount(); ++r)
    store.SetInt("LEVEL_" + CmnChara::tableChara().Cell(r, "ID"), 999);
  StartGame();
  Open();
  g.Frames(1);
  ASSERT_TRUE(g.Find("CanvasDialogGacha/ToggleFastGacha")->toggle->isOn) << "the switch shows the stored mode";
  g.Press("CanvasDialogGacha/ButtonYes10");
  // The counts fit a capsule starting every 0.3 s and lasting about 2 s: by 2.15 s eight have
  // started and the first has gone, leaving 7; by 2.95 s all ten have started and four have gone,
  // leaving 6.
  struct At {
    double t;
    int fading;
    bool panel;
  } steps[] = {{0.02, 1, false}, {0.32, 2, false}, {1.52, 6, false}, {2.15, 7, false}, {2.95, 6, false}, {3.02, 6, true}};
  double now = 0;
  for (const At& a : steps) {
    // The steps hold times since the press, so only the difference is waited: 0.30 s from 0.02 to
    // 0.32.
    g.Wait(a.t - now);
    now = a.t;
    EXPECT_EQ(Count("GachaCapsuleFade"), a.fading) << "at " << a.t << " s";
    EXPECT_EQ(Count("Gacha10Panel"), a.panel ? 1 : 0) << "at " << a.t << " s";
  }
  const std::vector<std::string> levels = TenLevels();
  engine::Node* panel = Shown("Gacha10Panel");
  for (int i = 0; i < 10; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "ImageChara%02d", i + 1);
    EXPECT_EQ(panel->FindDescendant(name)->FindDescendant("TextLevel")->text->text, levels[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(Count("GachaAbilityDisp"), 0) << "no markers in fast mode";
  EXPECT_EQ(Count("GachaCapsule"), 0);
  // The game was seeded with 100 points and the draw is paid in tickets, so anything above that is
  // the bonus.
  EXPECT_GT(g.gm().getScore(), 100) << "the gold bonus is paid all the same";
  g.Wait(2.9);  // 5.9 s
  EXPECT_EQ(Count("GachaScreen10"), 0);
  g.Wait(0.2);
  ASSERT_EQ(Count("GachaScreen10"), 1);
  g.Press("CanvasDialogGacha/GachaScreen10");
  g.Frames(1);
  EXPECT_EQ(Count("Gacha10Panel"), 0);
  EXPECT_EQ(Count("GachaBack"), 0);
}

TEST_F(Presentation, TheSwitchIsStoredAtOnce) {
  OpenWith(0);
  engine::Node* t = g.Find("CanvasDialogGacha/ToggleFastGacha");
  ASSERT_FALSE(t->toggle->isOn);
  g.Press("CanvasDialogGacha/ToggleFastGacha");
  // The default of -1 tells a value never written from a stored 0.
  EXPECT_EQ(store.GetInt("TOGGLE_FAST_GACHA", -1), 1);
  g.Press("CanvasDialogGacha/ToggleFastGacha");
  EXPECT_EQ(store.GetInt("TOGGLE_FAST_GACHA", -1), 0);
}

TEST_F(Presentation, APressDuringAPresentationStartsAfresh) {
  OpenWith(3);
  g.Press("CanvasDialogGacha/ButtonYes");
  g.Wait(1);
  // Only the automation can press through the backdrop.
  One().onButtonYes();
  g.Frames(1);
  // Exactly one of each: the first press's objects are gone and the second's stand in their place.
  EXPECT_EQ(Count("GachaBack"), 1);
  EXPECT_EQ(Count("GachaCapsule"), 1);
  EXPECT_EQ(store.GetInt("TICKET_CNT", 0), 1) << "each press draws";
  // Now 4.5 s after the first press but 3.5 s after the second, so a touch area here could only be
  // the first one's. The next 0.6 s brings the second's, due at 4 s.
  g.Wait(3.5);
  EXPECT_EQ(Count("GachaScreen"), 0) << "the first press's touch area never comes";
  g.Wait(0.6);
  EXPECT_EQ(Count("GachaScreen"), 1);
}

TEST_F(Presentation, ClosingTakesAnUnfinishedPresentationAlong) {
  OpenWith(10);
  g.Press("CanvasDialogGacha/ButtonYes10");
  g.Wait(4);
  // The ten-draw belongs to the other button's dialog component, so closing through this one must
  // clear both.
  One().onButtonNo();
  g.Frames(1);
  EXPECT_EQ(Count("GachaBack"), 0);
  EXPECT_EQ(Count("GachaCapsule"), 0);
  const int cymbals = Sounds("Sounds/cymbals");
  Open();
  // Runs to about 34 s after the press, past the last cymbal at 30 s and the touch area at 32 s,
  // so any timer left running would show up.
  g.Wait(30);
  EXPECT_EQ(Count("GachaScreen10"), 0) << "nothing of it comes back";
  EXPECT_EQ(Sounds("Sounds/cymbals"), cymbals);
}

}  // namespace
}  // namespace orb
