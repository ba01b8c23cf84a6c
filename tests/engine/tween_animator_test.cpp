// Tweens (a collected orb flying along a curve and shrinking) and the small
// animator with states, triggers, restarts and speed.
#include <cmath>

#include "engine/animator.h"
#include "engine_test_util.h"

namespace orb::engine::test {
namespace {

// Straight-line distance in three dimensions.
float Dist(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// Loads a scene with nothing added by the callback and puts one orb under the root. The callbacks
// in the tests count into done, so a missing call and a repeated one both show.
class TweenTest : public EngineTest {
 protected:
  void SetUp() override {
    Scene& s = Load([](Scene&) {});
    scene = &s;
    orb = s.root().AddChild("Orb");
  }
  Scene* scene = nullptr;
  Node* orb = nullptr;
  int done = 0;
};

TEST_F(TweenTest, MovePathEndsOnTheLastWaypointAndCallsBackOnce) {
  orb->position = {-120, 40, 0};
  // Neither 250.3 nor -77.7 has an exact float value, so the equality below holds only if the
  // tween assigns the last waypoint itself instead of a rounded result of the curve.
  const Vec3 end{250.3f, -77.7f, 0};
  scene->MovePath(orb, {{0, 200, 0}, {180, 150, 0}, end}, 1.0f, Ease::OutQuad, 12, [this] { ++done; });
  EXPECT_EQ(scene->TweenCount(), 1u);
  // Seven frames of 0.125 s make 0.875 s, one short of the end. The step is exact in binary, so
  // the eighth lands on 1 s precisely.
  Frames(7, 0.125f);
  EXPECT_EQ(done, 0);
  EXPECT_NE(orb->position, end);
  Frames(1, 0.125f);
  EXPECT_EQ(orb->position, end);  // exactly, not nearly
  EXPECT_EQ(done, 1);
  EXPECT_EQ(scene->TweenCount(), 0u);
  Frames(4);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(orb->position, end);
}

TEST_F(TweenTest, MovePathPassesThroughEveryWaypoint) {
  const std::vector<Vec3> waypoints{{100, 80, 0}, {200, 0, 0}, {260, 120, 0}};
  scene->MovePath(orb, waypoints, 2.0f, Ease::OutQuad, 20, [this] { ++done; });
  // Keeps the smallest distance seen to each waypoint. The straight legs add up to about 390 units
  // in 2 s, so a frame covers about 1 unit on average and about 2 at the fast start; positions
  // land near a waypoint, rarely on it, hence the tolerance of 1.5.
  std::vector<float> closest(waypoints.size(), 1e9f);
  for (int i = 0; i < 410; ++i) {  // a little past 2 s: 400 float steps of 0.005 fall just short
    Frames(1, 0.005f);
    for (size_t w = 0; w < waypoints.size(); ++w) closest[w] = std::min(closest[w], Dist(orb->position, waypoints[w]));
  }
  for (size_t w = 0; w < waypoints.size(); ++w) EXPECT_LT(closest[w], 1.5f) << "waypoint " << w;
  EXPECT_EQ(done, 1);
}

TEST_F(TweenTest, EaseShapesTheProgressAlongThePath) {
  // A straight path of length 100 through evenly spaced points: progress is
  // the distance covered.
  struct Case {
    Ease ease;
    float at;        // fraction of the duration
    float wantDist;  // distance from the start
  };
  // OutQuad is 1 - (1 - t)^2: at a quarter of the time 1 - 0.75^2 = 0.4375, so 43.75 of the 100
  // units are covered.
  const Case cases[] = {
      {Ease::Linear, 0.25f, 25}, {Ease::Linear, 0.5f, 50},  {Ease::OutQuad, 0.25f, 43.75f},
      {Ease::OutQuad, 0.5f, 75}, {Ease::OutQuad, 0.75f, 93.75f},
  };
  for (const Case& c : cases) {
    Node* n = scene->root().AddChild("N");
    n->position = {0, 0, 0};
    scene->MovePath(n, {{50, 0, 0}, {100, 0, 0}}, 1.0f, c.ease, 16, nullptr);
    // The duration is 1 s, so a single frame of c.at seconds goes straight to that fraction.
    Frames(1, c.at);
    EXPECT_NEAR(n->position.x, c.wantDist, 0.5f) << static_cast<int>(c.ease) << " at " << c.at;
    EXPECT_NEAR(n->position.y, 0, 1e-3);
    scene->DestroyImmediate(n);
    Frames(1);
  }
}

TEST_F(TweenTest, OutEaseIsPastHalfWayAtHalfTime) {
  const Vec3 end{0, 300, 0};
  scene->MovePath(orb, {{60, 150, 0}, end}, 0.5f, Ease::OutQuad, 10, nullptr);
  Frames(1, 0.25f);
  EXPECT_GT(orb->position.y, end.y / 2);
  EXPECT_LT(orb->position.y, end.y);
}

// Covers both ways to remove a node while its tween is under way. The eight frames afterwards last
// 1 s, longer than either tween, so a callback that was still pending would have fired.
TEST_F(TweenTest, NoCallbackForADestroyedNode) {
  scene->MovePath(orb, {{100, 100, 0}}, 0.5f, Ease::OutQuad, 8, [this] { ++done; });
  Node* other = scene->root().AddChild("Other");
  scene->ScaleTo(other, {0, 0, 1}, 0.5f, [this] { ++done; });
  Frames(1);
  scene->Destroy(orb);
  scene->DestroyImmediate(other);
  Frames(8);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(scene->TweenCount(), 0u);
}

TEST_F(TweenTest, ScaleToReachesTheTarget) {
  orb->scale = {1, 1, 1};
  const Vec3 target{0.3f, 0.7f, 1};
  scene->ScaleTo(orb, target, 0.3f, [this] { ++done; });
  Frames(1, 0.1f);
  // ScaleTo runs evenly: after 0.1 of 0.3 s a third of the change is done, so x has gone from 1 to
  // 1 - 0.7 / 3, about 0.767.
  EXPECT_NEAR(orb->scale.x, 1 - 0.7f / 3, 1e-4);
  EXPECT_NEAR(orb->scale.y, 1 - 0.3f / 3, 1e-4);
  Frames(1, 0.1f);
  Frames(1, 0.1f);
  // A fourth frame goes past 0.3 s, so the end does not hang on how three float steps add up. It
  // must neither overshoot the target nor call back again.
  Frames(1, 0.1f);
  EXPECT_EQ(orb->scale, target);
  EXPECT_EQ(done, 1);
}

// The callback adds a tween while the finished one is still being handled, so the scene's list has
// to stand a change at that moment. Each tween lasts two frames.
TEST_F(TweenTest, ACallbackMayStartTheNextTween) {
  scene->MovePath(orb, {{0, 100, 0}}, 0.25f, Ease::OutQuad, 4, [this] {
    ++done;
    scene->ScaleTo(orb, {0, 0, 0}, 0.25f, [this] { ++done; });
  });
  Frames(2);
  EXPECT_EQ(done, 1);
  Frames(2);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(orb->scale, (Vec3{0, 0, 0}));
}

// ---------------------------------------------------------------- animator

class AnimatorTest : public EngineTest {
 protected:
  void SetUp() override {
    auto c = std::make_shared<AnimController>();
    c->name = "Mokugyo";
    c->entry = "Base Layer.idle";
    // Makes a pose that grows with the state's normalized time: k is 0 for idle, 1 for get and 2
    // for open. The scale thus shows which state is posing the node and how far it has come.
    auto scaleBy = [](float k) {
      return [k](Node& n, float t) { n.animScale = {1 + k * t, 1 + k * t, 1}; };
    };
    // Fields: name, length in seconds, whether it loops, the state that follows, and the pose. An
    // empty follower means the state holds its end.
    c->states = {
        {"Base Layer.idle", 1.0f, true, "", scaleBy(0)},
        {"Base Layer.get@ImageMokugyo", 0.5f, false, "Base Layer.idle", scaleBy(1)},
        {"Base Layer.open", 0.5f, false, "", scaleBy(2)},
    };
    c->triggers = {{"get", "Base Layer.get@ImageMokugyo"}, {"open", "Base Layer.open"}};
    controller = c;
    app.AddAnimController(c);
    Scene& s = Load([](Scene&) {});
    node = s.root().AddChild("ImageMokugyo");
    // The node owns the animator; anim is a borrowed pointer that lasts as long as the node keeps
    // it.
    node->SetAnimator(std::make_unique<AnimatorPart>(app.FindAnimController("Mokugyo")));
    anim = node->animator();
  }
  std::shared_ptr<const AnimController> controller;
  Node* node = nullptr;
  AnimatorPart* anim = nullptr;
};

TEST_F(AnimatorTest, TriggersMoveToTheirStateAndOneShotsReturn) {
  EXPECT_TRUE(anim->IsInState("Base Layer.idle"));
  anim->SetTrigger("get");
  EXPECT_TRUE(anim->IsInState("Base Layer.idle"));  // triggers act on the next frame
  Frames(1);
  EXPECT_TRUE(anim->IsInState("Base Layer.get@ImageMokugyo"));
  // The frame that takes the trigger also advances the new state: 0.125 of 0.5 s is 0.25. Three
  // more frames complete it.
  EXPECT_NEAR(anim->normalizedTime(), 0.25f, 1e-6);
  EXPECT_NEAR(node->animScale.x, 1.25f, 1e-6);
  Frames(3);
  EXPECT_TRUE(anim->IsInState("Base Layer.idle"));  // non-looping, goes on to `next`
  anim->SetTrigger("no such trigger");
  Frames(1);
  EXPECT_TRUE(anim->IsInState("Base Layer.idle"));
}

TEST_F(AnimatorTest, PlayRestartsAStateFromTheBeginning) {
  anim->SetTrigger("open");
  Frames(2);
  EXPECT_NEAR(anim->normalizedTime(), 0.5f, 1e-6);
  // Unlike a trigger, Play acts at once, and it rewinds a state that is already playing. This
  // counts as a restart; the entry by trigger did not.
  anim->Play("Base Layer.open", 0, 0);
  EXPECT_TRUE(anim->IsInState("Base Layer.open"));
  EXPECT_EQ(anim->normalizedTime(), 0);
  EXPECT_EQ(anim->restarts(), 1);
  Frames(1);
  EXPECT_NEAR(anim->normalizedTime(), 0.25f, 1e-6);
  // Without `next` a finished state stays on its last pose.
  Frames(10);
  EXPECT_TRUE(anim->IsInState("Base Layer.open"));
  EXPECT_EQ(anim->normalizedTime(), 1);
  EXPECT_NEAR(node->animScale.x, 3, 1e-6);
}

TEST_F(AnimatorTest, SpeedScalesPlayback) {
  struct Case {
    float speed;
    // Each frame advances 0.125 s times the speed, so at speed 2 the 0.5 s state needs 0.5 / 0.25
    // = 2 frames. The test also looks one frame earlier, to catch an early end.
    int framesToIdle;  // frames of 0.125 s until the one-shot is over
  };
  for (const Case& c : {Case{1, 4}, Case{2, 2}, Case{0.5f, 8}}) {
    anim->Play("Base Layer.idle");
    anim->speed = c.speed;
    anim->SetTrigger("get");
    Frames(c.framesToIdle - 1);
    EXPECT_TRUE(anim->IsInState("Base Layer.get@ImageMokugyo")) << c.speed;
    Frames(1);
    EXPECT_TRUE(anim->IsInState("Base Layer.idle")) << c.speed;
  }
  anim->speed = 0;
  anim->Play("Base Layer.open");
  Frames(4);
  EXPECT_EQ(anim->normalizedTime(), 0);  // frozen
}

TEST_F(AnimatorTest, LoopsWrapAndHiddenObjectsDoNotAnimate) {
  Frames(10);  // 1.25 s of a 1 s loop
  EXPECT_TRUE(anim->IsInState("Base Layer.idle"));
  EXPECT_NEAR(anim->normalizedTime(), 0.25f, 1e-5);
  node->SetActive(false);
  // Play is accepted while the node is hidden, but time stands still until it is shown; two
  // visible frames then give 0.5.
  anim->Play("Base Layer.open");
  Frames(2);
  EXPECT_EQ(anim->normalizedTime(), 0);
  node->SetActive(true);
  Frames(2);
  EXPECT_NEAR(anim->normalizedTime(), 0.5f, 1e-6);
}

// A modal overlay that holds what is below it: what it covers (drawn before
// it, its parent's earlier children and theirs) stands still while it shows
// and goes on from where it stood once it goes; what it holds, and what is
// drawn over it, moves on.
TEST_F(AnimatorTest, AnOverlayHoldingWhatIsBelowStillsWhatItCoversAndOnlyThat) {
  Node* screen = app.scene()->root().AddChild("Screen");
  node->SetParent(screen);  // under the screen, drawn before the overlay
  Node* overlay = app.scene()->root().AddChild("Overlay");
  overlay->holdsBelow = true;
  overlay->SetActive(false);
  auto animated = [&](Node* parent, const char* name) {
    Node* n = parent->AddChild(name);
    n->SetAnimator(std::make_unique<AnimatorPart>(app.FindAnimController("Mokugyo")));
    return n->animator();
  };
  AnimatorPart* spinner = animated(overlay, "Spinner");
  AnimatorPart* above = animated(&app.scene()->root(), "Above");
  Frames(2);
  EXPECT_NEAR(anim->normalizedTime(), 0.25f, 1e-6);
  overlay->SetActive(true);
  Frames(4);
  EXPECT_NEAR(anim->normalizedTime(), 0.25f, 1e-6) << "covered: held";
  EXPECT_NEAR(spinner->normalizedTime(), 0.5f, 1e-6);
  EXPECT_NEAR(above->normalizedTime(), 0.75f, 1e-6);
  for (const Node* n : app.scene()->animatedNodes()) EXPECT_NE(n, node) << "a held object is not looked at";
  // Only what is held would still move: the screen is at rest.
  above->SetController(nullptr);
  spinner->SetController(nullptr);
  Frames(1);
  EXPECT_FALSE(app.scene()->Animating());
  overlay->SetActive(false);
  Frames(1);
  EXPECT_TRUE(app.scene()->Animating());
  EXPECT_NEAR(anim->normalizedTime(), 0.375f, 1e-6) << "goes on from where it stood";
}

TEST_F(AnimatorTest, ReplacingTheControllerStartsAtItsEntry) {
  auto other = std::make_shared<AnimController>();
  other->name = "Chara";
  other->entry = "Base Layer.wait";
  // A state may have no pose function; the animator still has to run it.
  other->states = {{"Base Layer.wait", 2.0f, true, "", nullptr}};
  anim->SetTrigger("get");
  anim->SetController(other);
  Frames(1);
  EXPECT_TRUE(anim->IsInState("Base Layer.wait"));  // the old trigger is gone with the old controller
  EXPECT_EQ(anim->controller(), other.get());
  EXPECT_EQ(app.FindAnimController("Nope"), nullptr);
  // Only this animator changed its controller; the one registered with the app is still found
  // under its name.
  EXPECT_EQ(app.FindAnimController("Mokugyo"), controller);
}

}  // namespace
}  // namespace orb::engine::test
