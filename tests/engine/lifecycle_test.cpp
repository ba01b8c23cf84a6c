// What the engine calls and when: start-up, per-frame and fixed-step calls,
// pause, scene switches, waiting routines and delayed destruction.
#include "engine_test_util.h"

namespace orb::engine::test {
namespace {

using LifecycleTest = EngineTest;

// Pins down the order in which a frame reaches the scene: a pending load, starts, fixed steps,
// updates, due destroys, and then the routines waiting for the end of the frame. Most tests build
// a small tree of Probe objects, run whole frames of 0.125 s and compare the log with the exact
// expected sequence. Probes also log their destruction, so the log covers teardown as well. Node
// lifetimes are followed through alive tokens, and routine lifetimes through RoutineCount and a
// counting guard.
TEST_F(LifecycleTest, StartRunsOnceOnTheFirstFrameBeforeUpdate) {
  Load([&](Scene& s) { s.root().AddChild("A")->Add<Probe>(&log, "A"); });
  EXPECT_TRUE(log.empty());  // building the scene starts nothing
  Frames(3);
  EXPECT_EQ(Only(log, "A."), (Log{"A.Start", "A.Update", "A.Update", "A.Update"}));
}

TEST_F(LifecycleTest, ExecutionOrderThenTreeOrder) {
  Load([&](Scene& s) {
    Node* p = s.root().AddChild("P");
    p->Add<Probe>(&log, "p");
    p->AddChild("C")->Add<Probe>(&log, "c");  // depth first: before P's next sibling
    Node* q = s.root().AddChild("Q");
    q->Add<Probe>(&log, "late", 5);
    q->Add<Probe>(&log, "q");
    s.root().AddChild("R")->Add<Probe>(&log, "early", -10);
  });
  Frames(1);
  // Execution order decides first, then depth-first tree position. The one with order 5 was added
  // to Q before q but still comes last. All starts of the frame are done before its first update.
  EXPECT_EQ(log, (Log{"early.Start", "p.Start", "c.Start", "q.Start", "late.Start", "early.Update", "p.Update",
                      "c.Update", "q.Update", "late.Update"}));
}

TEST_F(LifecycleTest, ObjectsActivatedLaterStartLater) {
  Node* hidden = nullptr;
  Node* screen = nullptr;
  Probe* trigger = nullptr;
  Load([&](Scene& s) {
    hidden = s.root().AddChild("Hidden");
    hidden->SetActive(false);
    hidden->Add<Probe>(&log, "h");
    screen = s.root().AddChild("Screen");
    screen->SetActive(false);
    screen->AddChild("Inner")->Add<Probe>(&log, "inner");  // active itself, under a hidden screen
    // Order 100 puts this update after those of order 0, so inner's turn in the frame has already
    // passed when the screen is shown.
    trigger = s.root().AddChild("T")->Add<Probe>(&log, "t", 100);
  });
  Frames(2);
  EXPECT_TRUE(Only(log, "h.").empty());
  EXPECT_TRUE(Only(log, "inner.").empty());

  hidden->SetActive(true);
  log.clear();
  Frames(1);
  EXPECT_EQ(Only(log, "h."), (Log{"h.Start", "h.Update"}));

  // Shown during another object's Update: it starts on the next frame, first thing.
  trigger->onUpdate = [&] { screen->SetActive(true); };
  log.clear();
  Frames(1);
  EXPECT_TRUE(Only(log, "inner.").empty());
  trigger->onUpdate = nullptr;
  log.clear();
  Frames(1);
  // With order 0 inner comes ahead of the trigger, and starts precede updates, so its Start must
  // open the log.
  EXPECT_EQ(log.front(), "inner.Start");
  EXPECT_EQ(Only(log, "inner."), (Log{"inner.Start", "inner.Update"}));

  // Hidden and shown again: no second Start; no Update while hidden.
  screen->SetActive(false);
  log.clear();
  Frames(2);
  EXPECT_TRUE(Only(log, "inner.").empty());
  screen->SetActive(true);
  Frames(1);
  EXPECT_EQ(Only(log, "inner."), (Log{"inner.Update"}));
}

TEST_F(LifecycleTest, ObjectsCreatedDuringAFrameStartOnTheNext) {
  Node* root = nullptr;
  Probe* maker = nullptr;
  Load([&](Scene& s) {
    root = &s.root();
    maker = s.root().AddChild("Maker")->Add<Probe>(&log, "maker");
  });
  maker->onUpdate = [&] {
    root->AddChild("New")->Add<Probe>(&log, "new");
    maker->onUpdate = nullptr;
  };
  Frames(1);
  // The new node is a later sibling of the maker, so a walk over the live tree would still reach
  // it in this frame. It has to wait all the same.
  EXPECT_TRUE(Only(log, "new.").empty());
  Frames(1);
  EXPECT_EQ(Only(log, "new."), (Log{"new.Start", "new.Update"}));
}

TEST_F(LifecycleTest, DisabledBehavioursAreNotCalled) {
  Probe* p = nullptr;
  Load([&](Scene& s) { p = s.root().AddChild("A")->Add<Probe>(&log, "A"); });
  p->enabled = false;
  Frames(2);
  EXPECT_TRUE(log.empty());
  p->enabled = true;
  Frames(1);
  // The behaviour was disabled before its first frame, so Start was held back too and is made up
  // for once it is enabled.
  EXPECT_EQ(log, (Log{"A.Start", "A.Update"}));
}

TEST_F(LifecycleTest, FixedUpdateRunsInFixedSteps) {
  // Cumulative fixed steps after each frame, with a 0.25 s fixed step.
  struct Case {
    std::vector<float> frames;
    std::vector<int> wantTotal;
  };
  // Time left over from a frame is carried to the next: 0.5 gives two steps, 0.125 gives none, and
  // 0.375 plus the kept 0.125 gives two more, four in all. The durations are exact binary
  // fractions, so no rounding can shift a step.
  const Case cases[] = {
      {{0.25f, 0.25f, 0.25f}, {1, 2, 3}},
      {{0.125f, 0.125f, 0.125f, 0.125f}, {0, 1, 1, 2}},
      {{0.5f, 0.125f, 0.375f}, {2, 2, 4}},
      {{1.0f}, {4}},
      {{0.0625f, 0.0625f, 0.0625f, 0.0625f, 0.0625f}, {0, 0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    // Declared before the App so that it is destroyed after it: the probes write their last entry
    // when the App takes the scene down.
    Log l;
    App a;
    a.fixedDeltaTime = 0.25f;
    a.AddScene("S", [&](Scene& s) {
      s.root().AddChild("A")->Add<Probe>(&l, "A");
      return LoadResult{};
    });
    a.LoadScene(0);
    std::vector<int> got;
    for (float dt : c.frames) {
      a.Step(dt);
      got.push_back(static_cast<int>(Only(l, "A.Fixed").size()));
    }
    EXPECT_EQ(got, c.wantTotal) << c.frames.size() << " frames from " << c.frames[0];
  }
}

TEST_F(LifecycleTest, FixedStepsComeBeforeTheFrameUpdate) {
  // The fixture sets a step of 1000 s, which keeps fixed updates out of the other tests. Here a
  // frame of 0.5 s holds exactly two steps.
  app.fixedDeltaTime = 0.25f;
  Load([&](Scene& s) { s.root().AddChild("A")->Add<Probe>(&log, "A"); });
  Frames(1, 0.5f);
  EXPECT_EQ(log, (Log{"A.Start", "A.Fixed", "A.Fixed", "A.Update"}));
}

TEST_F(LifecycleTest, PauseIsBroadcastAndStopsFrames) {
  Node* hidden = nullptr;
  Load([&](Scene& s) {
    s.root().AddChild("A")->Add<Probe>(&log, "A");
    hidden = s.root().AddChild("H");
    hidden->Add<Probe>(&log, "H");
  });
  Frames(1);
  hidden->SetActive(false);
  log.clear();
  const uint64_t frames = app.frameCount();
  const double clock = app.realtimeSinceStartup();

  app.SetPaused(true);
  app.SetPaused(true);  // no second call
  EXPECT_TRUE(app.paused());
  // Steps taken while paused neither count as frames nor move the clock; AdvanceClock still does.
  Frames(3);
  EXPECT_EQ(app.frameCount(), frames);
  EXPECT_EQ(app.realtimeSinceStartup(), clock);
  app.AdvanceClock(30);  // time in the background
  app.SetPaused(false);
  // H is hidden and so gets neither call, and the repeated SetPaused(true) adds no entry.
  EXPECT_EQ(log, (Log{"A.Pause", "A.Resume"}));
  EXPECT_DOUBLE_EQ(app.realtimeSinceStartup(), clock + 30);
  Frames(1);
  EXPECT_EQ(app.frameCount(), frames + 1);
}

// ---------------------------------------------------------------- scenes

class SceneLoadTest : public EngineTest {
 protected:
  void SetUp() override {
    for (const char* name : {"GameScene", "TutorialScene"}) {
      app.AddScene(name, [this, name](Scene& s) {
        // Counting here tells a rebuilt scene from a tree that was kept.
        ++builds[name];
        Node* n = s.root().AddChild(std::string("Root") + name);
        n->Add<Probe>(&log, name);
        n->AddChild("Child");
        return LoadResult{};
      });
    }
  }
  std::map<std::string, int> builds;
};

TEST_F(SceneLoadTest, LoadsHappenBetweenFramesAndDropTheOldTree) {
  EXPECT_EQ(app.sceneNames(), (std::vector<std::string>{"GameScene", "TutorialScene"}));
  EXPECT_EQ(app.ActiveSceneName(), "");
  ASSERT_TRUE(app.LoadScene("GameScene"));
  // A load is just a request until the next frame begins, even when there is no scene yet.
  EXPECT_EQ(app.scene(), nullptr);  // not before the next frame
  Frames(2);
  ASSERT_NE(app.scene(), nullptr);
  EXPECT_EQ(app.ActiveSceneName(), "GameScene");
  EXPECT_EQ(app.scene()->index(), 0);
  // The token does not keep the node alive; it expires when the node is destroyed, which shows
  // that the old tree is really gone.
  const auto oldAlive = app.scene()->Find("Child")->AliveToken();

  ASSERT_TRUE(app.LoadScene(1));
  EXPECT_EQ(app.ActiveSceneName(), "GameScene");
  EXPECT_FALSE(oldAlive.expired());
  EXPECT_TRUE(Only(log, "TutorialScene.").empty());
  log.clear();
  Frames(1);
  EXPECT_EQ(app.ActiveSceneName(), "TutorialScene");
  EXPECT_EQ(app.scene()->index(), 1);
  EXPECT_TRUE(oldAlive.expired());
  EXPECT_EQ(app.scene()->Find("RootGameScene"), nullptr);
  // The old scene's behaviours go before the new scene's first frame.
  EXPECT_EQ(log, (Log{"GameScene.Destroyed", "TutorialScene.Start", "TutorialScene.Update"}));

  // Reloading the active scene builds a fresh tree and starts it again.
  ASSERT_TRUE(app.LoadScene("TutorialScene"));
  // Cleared after the request, so the log proves that the old tree is destroyed within the frame
  // and not by LoadScene.
  log.clear();
  Frames(1);
  EXPECT_EQ(log, (Log{"TutorialScene.Destroyed", "TutorialScene.Start", "TutorialScene.Update"}));
  EXPECT_EQ(builds["TutorialScene"], 2);
}

TEST_F(SceneLoadTest, ALoadRequestedDuringAFrameWaitsForTheNext) {
  app.LoadScene(0);
  Frames(1);
  Node* root = app.scene()->Find("RootGameScene");
  // Order 10 places this update after the one that requests the load. Its entries show that the
  // request does not cut the frame short.
  root->AddChild("Late")->Add<Probe>(&log, "late", 10);
  root->Get<Probe>()->onUpdate = [this] { app.LoadScene("TutorialScene"); };
  log.clear();
  Frames(1);
  // The rest of the frame still runs in the old scene.
  EXPECT_EQ(app.ActiveSceneName(), "GameScene");
  EXPECT_EQ(Only(log, "late."), (Log{"late.Start", "late.Update"}));
  Frames(1);
  EXPECT_EQ(app.ActiveSceneName(), "TutorialScene");
}

TEST_F(SceneLoadTest, UnknownScenesAreRefused) {
  std::vector<std::string> errors;
  app.SetLogSink([&](LogLevel l, const std::string& m) {
    if (l == LogLevel::Error) errors.push_back(m);
  });
  app.LoadScene(0);
  Frames(1);
  // Two scenes are registered, so 0 and 1 are valid and 2 is the first index past the end.
  for (int bad : {-1, 2, 99}) EXPECT_FALSE(app.LoadScene(bad)) << bad;
  EXPECT_FALSE(app.LoadScene("Nope"));
  EXPECT_FALSE(app.LoadScene(""));
  EXPECT_FALSE(app.HasPendingLoad());
  // Three bad numbers and two bad names make five refusals, each logged as one error.
  EXPECT_EQ(errors.size(), 5u);
  Frames(1);
  EXPECT_EQ(app.ActiveSceneName(), "GameScene");
  EXPECT_EQ(builds["GameScene"], 1);
}

TEST_F(SceneLoadTest, AppWideValuesOutliveScenes) {
  struct Language {
    int value = -1;
  };
  app.LoadScene(0);
  Frames(1);
  // The value is found by its type and starts from the type's own defaults, so the untouched App
  // further down still reads -1.
  app.Shared<Language>().value = 2;
  app.LoadScene(1);
  Frames(1);
  EXPECT_EQ(app.Shared<Language>().value, 2);
  App fresh;  // every App starts from nothing
  EXPECT_EQ(fresh.Shared<Language>().value, -1);

  // The random source is the App's and repeats under a seed.
  app.Seed(42);
  fresh.Seed(42);
  for (int i = 0; i < 5; ++i) {
    const float v = app.Range(0, 10);
    // Both Apps draw in step from the same seed, so the values must be exactly equal. An extra
    // draw from one of them would break the match.
    EXPECT_EQ(v, fresh.Range(0, 10));
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 10);
  }
}

// ---------------------------------------------------------------- routines

// Counts the frames a routine's locals live through: its destructor runs when
// the engine ends the routine.
struct FrameGuard {
  int* alive;
  explicit FrameGuard(int* a) : alive(a) { ++*alive; }
  ~FrameGuard() { --*alive; }
};

// Its routine never finishes by itself, so only the engine can end it. The counters live in the
// test, where they can still be read after the Ticker is gone.
class Ticker : public Behaviour {
 public:
  Ticker(int* ticks, int* framesAlive) : ticks_(ticks), alive_(framesAlive) {}
  void Start() override { StartCoroutine(Tick()); }
  Routine Tick() {
    // A local of the routine, so it is destroyed with the routine's frame even when the loop is
    // ended in the middle of a wait.
    FrameGuard g(alive_);
    for (;;) {
      co_await WaitForSeconds{0.25f};
      // This goes through the Ticker's own members after each wait, so the routine must not be
      // resumed once its owner has been destroyed.
      ++*ticks_;
    }
  }

 private:
  int* ticks_;
  int* alive_;
};

using RoutineTest = EngineTest;

TEST_F(RoutineTest, WaitForSecondsResumesOnceTheTimeHasPassed) {
  std::vector<uint64_t> resumedAt;
  Scene& s = Load([](Scene&) {});
  Node* owner = s.root().AddChild("Owner");
  Frames(1);  // t = 0.125
  // The lambda takes everything as parameters because a coroutine's frame keeps those but not the
  // captures. The lambda object is a temporary that is gone by the first resume, so captures would
  // dangle.
  s.StartRoutine(
      [](App& a, std::vector<uint64_t>& out) -> Routine {
        out.push_back(a.frameCount());  // runs up to the first wait right away
        co_await WaitForSeconds{0.5f};
        out.push_back(a.frameCount());
        co_await WaitForSeconds{0.25f};
        out.push_back(a.frameCount());
      }(app, resumedAt),
      owner->AliveToken());
  EXPECT_EQ(resumedAt, (std::vector<uint64_t>{1}));
  EXPECT_EQ(s.RoutineCount(), 1u);
  Frames(3);  // t = 0.5
  // Three frames are 0.375 s, still short of the 0.5 s wait.
  EXPECT_EQ(resumedAt.size(), 1u);
  Frames(1);  // t = 0.625
  // The wait began at 0.125 s, so it is due at 0.625 s, which is frame 5. The next one counts from
  // there and is due at 0.875 s, which is frame 7.
  EXPECT_EQ(resumedAt, (std::vector<uint64_t>{1, 5}));
  Frames(2);
  EXPECT_EQ(resumedAt, (std::vector<uint64_t>{1, 5, 7}));
  EXPECT_EQ(s.RoutineCount(), 0u);
}

TEST_F(RoutineTest, NextFrameAndZeroSecondsResumeOnTheFollowingFrame) {
  // Started from Update (and from Start), the routine waits for a later frame,
  // never the routine phase of the frame it was started in.
  struct Starter : Behaviour {
    std::vector<std::pair<std::string, uint64_t>>* out;
    bool fromStart;
    Routine Run(const char* what, int kind) {
      out->push_back({std::string(what) + " begin", app().frameCount()});
      if (kind == 0) co_await NextFrame{};
      if (kind == 1) co_await WaitForSeconds{0};
      out->push_back({std::string(what) + " resumed", app().frameCount()});
      co_await NextFrame{};
      out->push_back({std::string(what) + " again", app().frameCount()});
    }
    void Start() override {
      // The other instance leaves Start empty and begins its routines in Update, so both places
      // are covered by one class.
      if (fromStart) StartCoroutine(Run("start", 0));
    }
    void Update() override {
      // The first frame has number 1, so this begins the two routines once, in the second frame.
      if (app().frameCount() != 2 || fromStart) return;
      StartCoroutine(Run("next", 0));
      StartCoroutine(Run("zero", 1));
    }
  };
  std::vector<std::pair<std::string, uint64_t>> out;
  Load([&](Scene& s) {
    for (bool fromStart : {true, false}) {
      auto* b = s.root().AddChild("N")->Add<Starter>();
      b->out = &out;
      b->fromStart = fromStart;
    }
  });
  // The routine from Start needs frames 1 to 3, and those from Update need frames 2 to 4.
  Frames(4);
  using P = std::pair<std::string, uint64_t>;
  // The three routines mix their entries in one list. Splitting them by prefix checks the frames
  // of each without fixing an order between them.
  std::vector<P> start, next, zero;
  for (const auto& p : out) {
    if (p.first.rfind("start", 0) == 0) start.push_back(p);
    if (p.first.rfind("next", 0) == 0) next.push_back(p);
    if (p.first.rfind("zero", 0) == 0) zero.push_back(p);
  }
  EXPECT_EQ(start, (std::vector<P>{{"start begin", 1}, {"start resumed", 2}, {"start again", 3}}));
  EXPECT_EQ(next, (std::vector<P>{{"next begin", 2}, {"next resumed", 3}, {"next again", 4}}));
  EXPECT_EQ(zero, (std::vector<P>{{"zero begin", 2}, {"zero resumed", 3}, {"zero again", 4}}));
}

TEST_F(RoutineTest, EndOfFrameResumesAfterUpdatesAndDestroys) {
  struct Watcher : Behaviour {
    Log* log;
    Node* doomed;
    void Update() override {
      if (app().frameCount() != 1) return;
      log->push_back("update");
      scene().Destroy(doomed);
      StartCoroutine(Run());
    }
    Routine Run() {
      // The token is taken before the wait, because the node is destroyed during it and the
      // pointer must not be used afterwards.
      const auto alive = doomed->AliveToken();
      co_await EndOfFrame{};
      log->push_back(std::string("end of frame ") + std::to_string(app().frameCount()) +
                     (alive.expired() ? " destroyed" : " alive"));
      // Waiting again from within the end-of-frame phase lasts until the next frame's end and does
      // not resume in the same phase.
      co_await EndOfFrame{};
      log->push_back("end of frame " + std::to_string(app().frameCount()));
    }
  };
  Load([&](Scene& s) {
    auto* w = s.root().AddChild("W")->Add<Watcher>();
    w->log = &log;
    w->doomed = s.root().AddChild("Doomed");
    s.root().AddChild("Later")->Add<Probe>(&log, "later", 10);
  });
  Frames(2);
  EXPECT_EQ(Only(log, "later.Update").size(), 2u);
  EXPECT_EQ(Only(log, "end"), (Log{"end of frame 1 destroyed", "end of frame 2"}));
  // The watcher's routine resumed after the later behaviour's update of frame 1.
  const Log frame1(log.begin(), log.begin() + 5);
  // The first four entries belong to frame 1. The fifth is already the update of frame 2, so
  // nothing else was logged in between.
  EXPECT_EQ(frame1, (Log{"later.Start", "update", "later.Update", "end of frame 1 destroyed", "later.Update"}));
}

TEST_F(RoutineTest, WaitUntilIsCheckedOncePerFrame) {
  int checks = 0;
  bool flag = false;
  int resumed = 0;
  Scene& s = Load([](Scene&) {});
  Node* owner = s.root().AddChild("Owner");
  s.StartRoutine(
      [](int& checks, bool& flag, int& resumed) -> Routine {
        // The predicate captures the routine's own parameters by reference. They live in its
        // frame, which stays in place for the whole wait.
        co_await WaitUntil{[&] {
          ++checks;
          return flag;
        }};
        ++resumed;
      }(checks, flag, resumed),
      owner->AliveToken());
  // The condition may already be checked while the routine starts, so the frames are counted from
  // this value on.
  const int afterStart = checks;
  Frames(3);
  EXPECT_EQ(checks - afterStart, 3);
  EXPECT_EQ(resumed, 0);
  flag = true;
  Frames(1);
  EXPECT_EQ(resumed, 1);
  Frames(2);
  // Three checks found the flag unset and the fourth found it set. The two frames after that add
  // none.
  EXPECT_EQ(checks - afterStart, 4);
  EXPECT_EQ(s.RoutineCount(), 0u);

  // Already true: no wait at all.
  int quick = 0;
  s.StartRoutine(
      [](int& q) -> Routine {
        co_await WaitUntil{[] { return true; }};
        ++q;
      }(quick),
      owner->AliveToken());
  // No frame has run since StartRoutine, so the routine got from start to finish inside that call.
  EXPECT_EQ(quick, 1);
}

TEST_F(RoutineTest, ARoutineOutlivesItsHiddenScreenButNotItsOwner) {
  int ticks = 0, framesAlive = 0;
  Node* screen = nullptr;
  Node* owner = nullptr;
  Scene& s = Load([&](Scene& sc) {
    screen = sc.root().AddChild("CanvasDialog");
    owner = screen->AddChild("Panel");
    owner->Add<Ticker>(&ticks, &framesAlive);
  });
  Frames(1);  // Start: the routine begins
  EXPECT_EQ(framesAlive, 1);
  Frames(4);  // 0.5 s
  // Each wait takes two frames of 0.125 s, so four frames give two ticks. The next four, with the
  // screen hidden, bring the total to 4.
  EXPECT_EQ(ticks, 2);

  screen->SetActive(false);  // the player closes the dialog
  Frames(4);
  EXPECT_EQ(ticks, 4);
  EXPECT_EQ(framesAlive, 1);

  s.Destroy(owner);
  Frames(1);
  EXPECT_EQ(framesAlive, 0);  // ended, and its frame freed
  // Read after the owner's last frame, so a tick within that frame would not upset the comparison.
  const int stopped = ticks;
  Frames(8);
  EXPECT_EQ(ticks, stopped);
  EXPECT_EQ(s.RoutineCount(), 0u);
}

TEST_F(RoutineTest, UnloadingTheSceneEndsItsRoutines) {
  // These locals are gone before the fixture's App is. The Ticker's scene must therefore be
  // unloaded within the test, or the guard would later write to a variable that no longer exists.
  int ticks = 0, framesAlive = 0;
  app.AddScene("Game", [&](Scene& s) {
    s.root().AddChild("Owner")->Add<Ticker>(&ticks, &framesAlive);
    return LoadResult{};
  });
  app.AddScene("Empty", [](Scene&) { return LoadResult{}; });
  app.LoadScene("Game");
  Frames(4);
  EXPECT_EQ(framesAlive, 1);
  EXPECT_GT(ticks, 0);
  app.LoadScene("Empty");
  Frames(1);
  EXPECT_EQ(framesAlive, 0);
  const int stopped = ticks;
  Frames(8);
  EXPECT_EQ(ticks, stopped);
  EXPECT_EQ(app.scene()->RoutineCount(), 0u);
}

TEST_F(RoutineTest, ARoutineMayDestroyItsOwnerWhileRunning) {
  Scene& s = Load([](Scene&) {});
  Node* owner = s.root().AddChild("Owner");
  int after = 0;
  s.StartRoutine(
      [](Scene& s, Node* owner, int& after) -> Routine {
        co_await NextFrame{};
        // The token expires while the routine's own code is still running. Its frame cannot be
        // freed at this point, because the next statements still use it, so the routine runs on to
        // its next wait and ends there.
        s.DestroyImmediate(owner);
        co_await NextFrame{};
        ++after;  // never: the owner is gone
      }(s, owner, after),
      owner->AliveToken());
  Frames(4);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(s.RoutineCount(), 0u);
  EXPECT_EQ(s.Find("Owner"), nullptr);
}

// ---------------------------------------------------------------- destruction

using DestroyTest = EngineTest;

TEST_F(DestroyTest, DestroyWaitsForTheEndOfTheFrame) {
  Node* a = nullptr;
  Scene& s = Load([&](Scene& sc) {
    a = sc.root().AddChild("A");
    a->Add<Probe>(&log, "A");
    a->AddChild("Child")->Add<Probe>(&log, "child");
  });
  const auto aAlive = a->AliveToken();
  const auto childAlive = s.Find("Child")->AliveToken();
  s.Destroy(a);
  EXPECT_FALSE(aAlive.expired());
  // Until the frame's end the node stays in the tree and can be found, even though its destruction
  // has been requested.
  EXPECT_EQ(s.Find("A"), a);
  Frames(1);
  EXPECT_TRUE(aAlive.expired());
  EXPECT_TRUE(childAlive.expired());  // the children go with it
  EXPECT_EQ(s.Find("Child"), nullptr);
  // Its last frame still ran; the children went before the parent.
  EXPECT_EQ(log, (Log{"A.Start", "child.Start", "A.Update", "child.Update", "child.Destroyed", "A.Destroyed"}));
}

TEST_F(DestroyTest, DelayedDestroyWaitsForSceneTime) {
  Scene& s = Load([](Scene&) {});
  // A frame runs first so that scene time is no longer 0 and the delay has to count from the call.
  Frames(1);
  Node* effect = s.root().AddChild("TapEffect");
  const auto alive = effect->AliveToken();
  s.Destroy(effect, 2.0f);
  for (int i = 0; i < 3; ++i) {
    Frames(1, 0.5f);
    EXPECT_FALSE(alive.expired()) << "after " << (i + 1) * 0.5 << " s";
  }
  // Three frames of 0.5 s and this one add up to 1.999 s, just short of the delay. The 0.002 s
  // after it bring the total to 2.001 s.
  Frames(1, 0.5f - 1e-3f);
  EXPECT_FALSE(alive.expired()) << "just before 2 s";
  Frames(1, 2e-3f);
  EXPECT_TRUE(alive.expired());
}

TEST_F(DestroyTest, DelayedDestroyCountsTimeSpentInTheBackground) {
  Scene& s = Load([](Scene&) {});
  Node* popup = s.root().AddChild("Popup");
  const auto alive = popup->AliveToken();
  s.Destroy(popup, 2.0f);
  app.SetPaused(true);
  app.AdvanceClock(5);
  app.SetPaused(false);
  EXPECT_FALSE(alive.expired());  // nothing happens between frames
  // The clock moved on by 5 s during the pause, well past the 2 s delay, so one short frame is
  // enough to carry out the destroy.
  Frames(1);
  EXPECT_TRUE(alive.expired());
}

TEST_F(DestroyTest, DestroyImmediateTakesTheSubtreeNow) {
  Node* a = nullptr;
  Scene& s = Load([&](Scene& sc) {
    a = sc.root().AddChild("A");
    a->AddChild("B")->AddChild("C")->Add<Probe>(&log, "C");
  });
  const auto alive = s.Find("C")->AliveToken();
  s.DestroyImmediate(a);
  EXPECT_TRUE(alive.expired());
  // Only C carries a probe, so its single entry shows that the destruction reached the lowest
  // level of the subtree.
  EXPECT_EQ(log, (Log{"C.Destroyed"}));
  EXPECT_TRUE(s.root().children().empty());
  s.DestroyImmediate(&s.root());  // the root stays
  s.Destroy(&s.root());
  s.Destroy(nullptr);
  // Requests made with Destroy take effect at the end of a frame, so one must run before the
  // checks can show that the root was left alone.
  Frames(1);
  EXPECT_EQ(&s, app.scene());
  s.root().AddChild("StillWorks");
  EXPECT_NE(s.Find("StillWorks"), nullptr);
}

TEST_F(DestroyTest, DestroyingDuringUpdateSkipsTheVictim) {
  Node* victim = nullptr;
  Scene* scene = nullptr;
  Load([&](Scene& s) {
    scene = &s;
    auto* killer = s.root().AddChild("Killer")->Add<Probe>(&log, "killer");
    victim = s.root().AddChild("Victim");
    victim->Add<Probe>(&log, "victim");
    killer->onUpdate = [&] {
      // The killer comes first in the tree, so in frame 2 the victim is still due for its update
      // when it is destroyed. It must be skipped, which leaves the single update from frame 1.
      if (scene->app().frameCount() == 2) scene->DestroyImmediate(victim);
    };
  });
  Frames(3);
  EXPECT_EQ(Only(log, "victim."), (Log{"victim.Start", "victim.Update", "victim.Destroyed"}));
}

TEST_F(DestroyTest, DestroyingTwiceOrAParentAndItsChildIsHarmless) {
  Scene& s = Load([](Scene&) {});
  Node* a = s.root().AddChild("A");
  Node* b = a->AddChild("B");
  const auto alive = b->AliveToken();
  // This request falls due after 1 s, long after the ones below have removed the node.
  s.Destroy(b, 1);
  s.Destroy(b);
  s.Destroy(a);
  s.Destroy(a);
  Frames(1);
  EXPECT_TRUE(alive.expired());
  // Ten more frames are 1.25 s, past the due time of the delayed request, which must then cope
  // with a node that is already gone.
  Frames(10);
  EXPECT_TRUE(s.root().children().empty());
}

}  // namespace
}  // namespace orb::engine::test
