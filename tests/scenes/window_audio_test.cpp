// The window loop and the sound output, run on SDL's dummy video and audio
// drivers: frames and callbacks, pointer events through the letterboxed
// canvas, the message when there is no display, and sound levels that
// follow the players and the mixer.
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/app.h"
#include "engine/behaviour.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "frontend/field_proxy.h"
#include "frontend/sdl_audio.h"
#include "frontend/window.h"

namespace orb::frontend {
namespace {

using engine::App;
using engine::Node;
namespace fs = std::filesystem;

// Sets (or, with nullptr, removes) an environment variable for one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "orb_window_XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// A short 16-bit mono tone.
void WriteWav(const fs::path& file, float seconds) {
  const uint32_t rate = 22050, n = static_cast<uint32_t>(rate * seconds), bytes = n * 2;
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(bytes);
  for (uint32_t i = 0; i < n; ++i) u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.1))));
}

TEST(FrameRateTest, SleepsUntilSomethingIsDue) {
  WindowOptions o;
  o.longestSleep = 2;
  struct Case {
    const char* what;
    bool moving;
    double untilDue;
    bool network, paused;
    double want;
  };
  const Case cases[] = {
      {"something moves", true, 100, false, false, 1 / 60.0},
      {"a countdown's next second", false, 0.4, false, false, 0.4},
      {"due already", false, -3, false, false, 0},
      {"nothing due at all", false, 1e300, false, false, 2},
      {"an answer on its way", false, 1e300, true, false, 0.05},
      {"due before the next poll", false, 0.01, true, false, 0.01},
      {"paused", true, 0, false, true, 0.1},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(SleepSeconds(o, c.moving, c.untilDue, c.network, c.paused), c.want) << c.what;
}

TEST(FrameRateTest, ComposesOnTheCpuOnlyWhereTheRendererHasNoGpu) {
  struct Case {
    const char* renderer;
    const char* gl;
    bool cpu;
  };
  const Case cases[] = {
      {"software", "", true},
      {"opengl", "llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"opengles2", "softpipe", true},
      {"opengl", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"opengl", "", false},
      {"direct3d11", "llvmpipe", false},
  };
  for (const Case& c : cases) EXPECT_EQ(RendererIsSoftware(c.renderer, c.gl), c.cpu) << c.renderer << " / " << c.gl;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto sway = std::make_shared<engine::AnimController>();
    sway->name = "Sway";
    sway->entry = "Sway";
    // Far enough each frame that every frame looks different.
    sway->states.push_back({"Sway", 10, true, "", [](Node& n, float t) { n.animOffset = {0, 5000 * t}; }});
    app.AddAnimController(sway);
    app.AddScene("WindowTest", [this](engine::Scene& s) {
      // A button left of the canvas centre, 100x100 around canvas (180, 640).
      button = s.root().AddChild("ButtonTest");
      button->position = {180 - 360, 0, 0};
      button->Image().color = {1, 1, 1, 1};
      button->Button().onClick = [this] { ++clicks; };
      Node* label = s.root().AddChild("TextTitle");
      label->position = {0, 400, 0};
      label->size = {600, 80};
      label->Text().text = "オーブ神社 Orb Shrine 宝珠神社";
      // A text field at canvas (360, 940).
      field = s.root().AddChild("InputTest");
      field->position = {0, -300, 0};
      field->size = {400, 80};
      field->Image().color = {1, 1, 1, 1};
      field->input = std::make_unique<engine::InputPart>();
      if (moving) {
        Node* m = s.root().AddChild("Moving");
        m->Image().color = {1, 0, 0, 1};
        m->SetAnimator(std::make_unique<engine::AnimatorPart>(app.FindAnimController("Sway")));
      }
      return engine::LoadResult{};
    });
    app.LoadScene(0);
  }
  WindowOptions Options() {
    WindowOptions o;
    o.longestSleep = 0.02;  // a still screen still turns the loop, for the test
    o.onPresent = [this] { ++presents; };
    return o;
  }

  ScopedEnv video{"SDL_VIDEODRIVER", "dummy"};
  ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
  App app;
  Node* button = nullptr;
  Node* field = nullptr;
  bool moving = false;
  int clicks = 0;
  int presents = 0;
};

TEST_F(WindowTest, AStillScreenIsDrawnOnceAndTheGameWaits) {
  int between = 0, quits = 0;
  std::vector<uint64_t> framesAt;
  WindowOptions o = Options();
  o.maxFrames = 6;
  o.betweenFrames = [&] {
    ++between;
    framesAt.push_back(app.frameCount());
  };
  o.onQuit = [&] { ++quits; };
  ASSERT_EQ(RunWindow(app, o), 0);
  // The scene's first frame and the one that follows any (a loaded machine
  // may add one that brings the clock up), then nothing is due.
  ASSERT_EQ(framesAt.size(), 6u);
  EXPECT_GE(framesAt[3], 1u);
  EXPECT_EQ(framesAt[3], app.frameCount()) << "no frame in the last turns";
  EXPECT_EQ(presents, 1);
  EXPECT_EQ(between, 6);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(app.ActiveSceneName(), "WindowTest");
}

TEST_F(WindowTest, AnAnimatedObjectDestroyedAtTheEndOfAFrameIsNotLookedAtAgain) {
  // Objects go at the end of the frame in which they were destroyed, after
  // the animators ran: the next turn's look at what they move must not
  // find the one that went.
  moving = true;
  int turn = 0;
  WindowOptions o = Options();
  o.maxFrames = 8;
  o.networkBusy = [&] { return turn == 2; };
  o.betweenFrames = [&] {
    if (++turn == 3) app.scene()->Destroy(app.scene()->root().Child("Moving"));
  };
  ASSERT_EQ(RunWindow(app, o), 0);
  EXPECT_EQ(app.scene()->root().Child("Moving"), nullptr);
}

// Asked when it is next due; nothing is ever due.
class DueProbe : public engine::Behaviour {
 public:
  explicit DueProbe(std::function<void()> asked) : asked_(std::move(asked)) {}
  double NextWake(double) const override {
    asked_();
    return kNever;
  }

 private:
  std::function<void()> asked_;
};

TEST_F(WindowTest, ARequestLeftOpenCostsTheLoopItsPollsOnly) {
  // A server that takes the request and answers seconds later (or never):
  // the loop polls it often, but a poll that brought nothing leaves the
  // game as it was, so the game is not asked anything and the tree is not
  // looked at. An answer that does arrive is taken in and shown.
  constexpr int kAnswerTurn = 6;
  int turn = 0;
  std::vector<int> askedIn;
  bool probed = false;
  WindowOptions o = Options();
  o.maxFrames = 14;
  o.networkBusy = [] { return true; };
  o.betweenFrames = [&] {
    ++turn;
    if (!probed && app.scene()) {
      probed = true;
      app.scene()->root().AddBehaviour(std::make_unique<DueProbe>([&] { askedIn.push_back(turn); }));
    }
    if (turn == kAnswerTurn) button->Image().color = {0, 1, 0, 1};  // as the answer's callback would
  };
  o.networkDelivered = [&] { return turn == kAnswerTurn; };
  ASSERT_EQ(RunWindow(app, o), 0);
  ASSERT_FALSE(askedIn.empty());
  for (const int t : askedIn)
    EXPECT_TRUE(t < kAnswerTurn - 2 || t == kAnswerTurn) << "the game was asked in turn " << t << " for nothing";
  EXPECT_NE(std::find(askedIn.begin(), askedIn.end(), kAnswerTurn), askedIn.end()) << "the answer was not taken in";
  EXPECT_EQ(presents, 2) << "the first frame, and the one the answer changed";
}

TEST_F(WindowTest, WhatAFrameSavedIsCommittedBeforeThePlayerSeesIt) {
  // A frame that runs the game (a purchase, a draw) shows its result only
  // once what it flushed is on disk: a kill between the two must not take
  // away what the player was shown.
  int turn = 0;
  std::vector<std::string> order;
  WindowOptions o = Options();
  o.maxFrames = 4;
  o.betweenFrames = [&] {
    if (++turn == 3) button->Image().color = {0, 1, 0, 1};  // as a purchase's click handler would
  };
  // The answer that runs it was on its way.
  o.networkBusy = [&] { return turn == 2; };
  o.endOfFrame = [&] { order.push_back("commit " + std::to_string(turn)); };
  o.onPresent = [&] {
    ++presents;
    order.push_back("present " + std::to_string(turn));
  };
  ASSERT_EQ(RunWindow(app, o), 0);
  ASSERT_EQ(presents, 2);
  for (const int t : {1, 3}) {
    const auto present = std::find(order.begin(), order.end(), "present " + std::to_string(t));
    const auto commit = std::find(order.begin(), order.end(), "commit " + std::to_string(t));
    ASSERT_NE(present, order.end()) << t;
    EXPECT_LT(commit, present) << "turn " << t << " was shown before its commit";
  }
}

TEST_F(WindowTest, TheCaretOfAFocusedFieldBlinksOnAStillScreen) {
  int turn = 0;
  int presentsWhenFocused = -1;
  WindowOptions o = Options();
  o.longestSleep = 1;
  o.maxFrames = 9;  // each turn waits for the caret's next half second at most
  o.betweenFrames = [&] {
    if (++turn == 2) {
      app.PointerDown({360, 940});
      app.PointerUp({360, 940});
    }
  };
  o.onPresent = [&] {
    ++presents;
    if (app.focusedInput() && presentsWhenFocused < 0) presentsWhenFocused = presents;
  };
  ASSERT_EQ(RunWindow(app, o), 0);
  ASSERT_EQ(app.focusedInput(), field);
  ASSERT_GT(presentsWhenFocused, 0);
  // Seconds of a still screen: the caret goes and comes back each half second.
  EXPECT_GE(app.realtimeSinceStartup(), 1.0) << "the game's clock follows the blinking";
  EXPECT_GE(presents - presentsWhenFocused, 2) << "the caret never blinked";
}

TEST_F(WindowTest, WhatThePlatformsTextElementHoldsRunsAFrameAndIsDrawnInTheField) {
  std::vector<std::optional<ProxyField>> told;
  FieldMirror mirror([&](const std::optional<ProxyField>& f) { told.push_back(f); });
  int turn = 0;
  std::vector<uint64_t> framesAt;
  std::vector<std::chrono::steady_clock::time_point> turnsAt;
  WindowOptions o = Options();
  o.longestSleep = 1;  // the caret's blink alone would turn the loop only each half second
  o.fieldProxy = &mirror;
  o.maxFrames = 6;
  o.betweenFrames = [&] {
    framesAt.push_back(app.frameCount());
    turnsAt.push_back(std::chrono::steady_clock::now());
    if (++turn == 2) {
      app.PointerDown({360, 940});
      app.PointerUp({360, 940});
    }
    if (turn == 4) {
      ProxyEdit e;
      e.path = field->Path();
      e.value = "かぐら";
      e.selFrom = e.selTo = 3;
      mirror.Push(e);
    }
  };
  ASSERT_EQ(RunWindow(app, o), 0);
  EXPECT_EQ(field->input->text, "かぐら");
  // Taken at once, as a key is, not at the caret's next blink.
  ASSERT_EQ(framesAt.size(), 6u);
  EXPECT_GT(framesAt[4], framesAt[3]);
  EXPECT_LT(turnsAt[4] - turnsAt[3], std::chrono::milliseconds(250));
  // Told of the focus once the tap gave it, and of the text once it was in.
  ASSERT_EQ(told.size(), 2u);
  ASSERT_TRUE(told[0] && told[1]);
  EXPECT_EQ(told[0]->text, "");
  EXPECT_EQ(told[1]->text, "かぐら");
  EXPECT_EQ(told[1]->selFrom, 3u);
}

TEST_F(WindowTest, WhileSomethingMovesEveryTurnIsAFrameAtTheFrameRate) {
  moving = true;
  WindowOptions o = Options();
  o.maxFrames = 6;
  ASSERT_EQ(RunWindow(app, o), 0);
  EXPECT_GE(app.frameCount(), 6u) << "a frame every turn";
  EXPECT_EQ(presents, 6);
  // Five waits of a 60 fps frame at least: the loop does not spin.
  EXPECT_GE(app.realtimeSinceStartup(), 5 / 60.0 - 0.01);
}

TEST_F(WindowTest, AnInputOnAStillScreenRunsAFrameAndAChangeIsDrawn) {
  int turn = 0;
  std::vector<uint64_t> framesAt;
  WindowOptions o = Options();
  o.maxFrames = 6;
  o.betweenFrames = [&] {
    framesAt.push_back(app.frameCount());
    if (++turn == 3) button->Image().color = {0, 1, 0, 1};  // as a click handler would
    if (turn == 4) {
      SDL_Event e{};
      e.type = SDL_MOUSEMOTION;
      e.motion.x = 10;
      e.motion.y = 10;
      e.motion.windowID = 1;
      SDL_PushEvent(&e);
    }
  };
  ASSERT_EQ(RunWindow(app, o), 0);
  EXPECT_EQ(presents, 2) << "the first frame, and the one with the new colour";
  // A still screen runs no frame; the pointer's move runs them again.
  ASSERT_EQ(framesAt.size(), 6u);
  EXPECT_EQ(framesAt[2], framesAt[3]) << "nothing was due before the move";
  EXPECT_GT(app.frameCount(), framesAt[4]);
}

TEST_F(WindowTest, MinimisedWindowPausesTheGameButNotItsClock) {
  moving = true;
  int call = 0;
  std::vector<bool> pausedAt;
  std::vector<uint64_t> framesAt;
  WindowOptions o = Options();
  o.maxFrames = 8;
  o.betweenFrames = [&] {
    ++call;
    pausedAt.push_back(app.paused());
    framesAt.push_back(app.frameCount());
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = 1;
    e.window.event = call == 2 ? SDL_WINDOWEVENT_MINIMIZED : call == 5 ? SDL_WINDOWEVENT_RESTORED : 0;
    if (e.window.event) SDL_PushEvent(&e);
  };
  std::vector<std::string> order;
  o.endOfFrame = [&] { order.push_back(app.paused() ? "commit paused" : "commit"); };
  const auto between = o.betweenFrames;
  o.betweenFrames = [&] {
    between();
    order.push_back("turn");
  };
  ASSERT_EQ(RunWindow(app, o), 0);
  const std::vector<bool> want{false, false, true, true, true, false, false, false};
  EXPECT_EQ(pausedAt, want);
  // No frame from the turn that paused to the turn that resumed; frames again after.
  ASSERT_EQ(framesAt.size(), 8u);
  EXPECT_EQ(framesAt[2], framesAt[5]);
  EXPECT_GT(app.frameCount(), framesAt[5]);
  // The paused loops wait a tenth of a second each (the last one is cut
  // short by the restore event), and that time still counts.
  EXPECT_GE(app.realtimeSinceStartup(), 0.2);
  // The first turn that runs paused has already committed when it pauses.
  int turns = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] != "turn") continue;
    if (++turns == 3) {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(order[i - 1], "commit paused");
    }
  }
}

TEST_F(WindowTest, MouseAndTouchReachTheCanvasThroughTheLetterbox) {
  // A window twice as wide as the canvas shape: black bars left and right,
  // the canvas 450 window pixels wide starting at x = 225.
  struct Step {
    int frame;
    SDL_Event event;
  };
  std::vector<Step> script;
  auto mouse = [](Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.windowID = 1;
    return e;
  };
  auto finger = [](Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = 7;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
  };
  // Window (337, 400) is canvas (180, 640), inside the button.
  script.push_back({1, mouse(SDL_MOUSEBUTTONDOWN, 337, 400)});
  script.push_back({2, mouse(SDL_MOUSEBUTTONUP, 337, 400)});
  // A click in the black bar (canvas x < 0) is not on the button.
  script.push_back({3, mouse(SDL_MOUSEBUTTONDOWN, 100, 400)});
  script.push_back({4, mouse(SDL_MOUSEBUTTONUP, 100, 400)});
  script.push_back({5, finger(SDL_FINGERDOWN, 337.5f / 900, 0.5f)});
  script.push_back({6, finger(SDL_FINGERUP, 337.5f / 900, 0.5f)});

  int frame = 0;
  WindowOptions o = Options();
  o.width = 900;
  o.height = 800;
  o.maxFrames = 8;
  o.betweenFrames = [&] {
    ++frame;
    for (Step& s : script)
      if (s.frame == frame) SDL_PushEvent(&s.event);
  };
  ASSERT_EQ(RunWindow(app, o), 0);
  EXPECT_EQ(clicks, 2);
}

TEST_F(WindowTest, QuitEventEndsTheLoop) {
  moving = true;
  int quits = 0;
  WindowOptions o = Options();
  o.maxFrames = 1000;
  o.betweenFrames = [&] {
    if (app.frameCount() == 2) {
      SDL_Event e{};
      e.type = SDL_QUIT;
      SDL_PushEvent(&e);
    }
  };
  o.onQuit = [&] { ++quits; };
  ASSERT_EQ(RunWindow(app, o), 0);
  EXPECT_EQ(app.frameCount(), 3u);
  EXPECT_EQ(quits, 1);
}

TEST(WindowNoDisplayTest, SaysSoAndSuggestsHeadless) {
  // Forced to X11 without a DISPLAY, and left to choose with no X11 or
  // Wayland display (where SDL would fall back to an invisible driver).
  for (const char* driver : {"x11", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(driver ? driver : "SDL's choice");
    ScopedEnv video("SDL_VIDEODRIVER", driver);
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    App app;
    WindowOptions o;
    o.maxFrames = 2;
    testing::internal::CaptureStderr();
    const int rc = RunWindow(app, o);
    const std::string err = testing::internal::GetCapturedStderr();
    if (!driver && rc == 0) GTEST_SKIP() << "this machine has a console display";
    EXPECT_EQ(rc, 2);
    EXPECT_NE(err.find("orbshrine: no display available"), std::string::npos) << err;
    EXPECT_NE(err.find("Run with --headless"), std::string::npos) << err;
  }
}

class SdlAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(assets.path / "Sounds");
    WriteWav(assets.path / "Sounds/loop.wav", 0.5f);
    WriteWav(assets.path / "Sounds/ping.wav", 0.5f);
    app.SetLogSink([this](engine::LogLevel, const std::string& line) { log.push_back(line); });
    app.audio().mixer.groupParam = {{"BGM", "BGMVol"}, {"SE", "SEVol"}};
  }
  // The channel playing now among [from, to), or -1.
  static int PlayingChannel(int from, int to) {
    for (int ch = from; ch < to; ++ch)
      if (Mix_Playing(ch)) return ch;
    return -1;
  }

  TempDir assets;
  App app;
  std::vector<std::string> log;
};

TEST_F(SdlAudioTest, PlayersFollowTheirVolumeAndTheMixerAtOnce) {
  ScopedEnv audioDriver("SDL_AUDIODRIVER", "dummy");
  SdlAudio out(app, assets.path.string());
  ASSERT_TRUE(out.open()) << (log.empty() ? "" : log.front());
  engine::AudioSource& bgm = app.audio().Source("BGM", "BGM");
  bgm.SetClip("Sounds/loop");
  bgm.volume = 0.5f;
  bgm.Play();
  out.Update();
  const int ch = PlayingChannel(0, 32);
  ASSERT_GE(ch, 0);
  EXPECT_EQ(Mix_Volume(ch, -1), 64);

  // A settings slider moves the group's parameter: heard on the next frame.
  app.audio().mixer.SetFloat("BGMVol", -6.0206f);
  out.Update();
  EXPECT_NEAR(Mix_Volume(ch, -1), 32, 1);
  bgm.volume = 1;
  out.Update();
  EXPECT_NEAR(Mix_Volume(ch, -1), 64, 1);

  // One-shots play beside it at the level they were played with.
  engine::AudioSource& se = app.audio().Source("SE", "SE");
  app.audio().mixer.SetFloat("SEVol", -6.0206f);
  se.PlayOneShot("Sounds/ping", 0.5f);
  out.Update();
  int shot = -1;
  for (int c = 0; c < 32; ++c)
    if (c != ch && Mix_Playing(c)) shot = c;
  ASSERT_GE(shot, 0);
  EXPECT_NEAR(Mix_Volume(shot, -1), 32, 1);
  EXPECT_TRUE(Mix_Playing(ch));

  bgm.Stop();
  out.Update();
  EXPECT_FALSE(Mix_Playing(ch));
  EXPECT_TRUE(log.empty()) << log.front();
}

// Music is long: loaded aside, it starts a few frames after it was played.
TEST_F(SdlAudioTest, LongMusicStartsWhenLoadedUnlessStoppedOrPausedMeanwhile) {
  ScopedEnv audioDriver("SDL_AUDIODRIVER", "dummy");
  for (const char* name : {"long_a", "long_b", "long_c"}) WriteWav(assets.path / "Sounds" / (std::string(name) + ".wav"), 7);
  SdlAudio out(app, assets.path.string());
  ASSERT_TRUE(out.open());
  auto frames = [&](int most) {
    for (int i = 0; i < most && PlayingChannel(0, 8) < 0; ++i) {
      SDL_Delay(5);
      out.Update();
    }
    return PlayingChannel(0, 8);
  };
  engine::AudioSource& bgm = app.audio().Source("BGM", "BGM");
  bgm.volume = 0.5f;

  // Played and stopped within one frame: it never sounds, loaded or not.
  bgm.SetClip("Sounds/long_b");
  bgm.Play();
  bgm.Stop();
  out.Update();
  EXPECT_LT(frames(60), 0);

  bgm.SetClip("Sounds/long_a");
  bgm.Play();
  out.Update();
  const int ch = frames(2000);
  ASSERT_GE(ch, 0) << "still not playing after 10 s";
  EXPECT_EQ(Mix_Volume(ch, -1), 64);
  EXPECT_FALSE(Mix_Paused(ch));
  bgm.Stop();
  out.Update();
  EXPECT_FALSE(Mix_Playing(ch));

  // Loaded while the game is in the background: it waits there, paused.
  out.SetPaused(true);
  bgm.SetClip("Sounds/long_c");
  bgm.Play();
  out.Update();
  const int paused = frames(2000);
  ASSERT_GE(paused, 0);
  EXPECT_TRUE(Mix_Paused(paused));
  out.SetPaused(false);
  EXPECT_FALSE(Mix_Paused(paused));
  EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(SdlAudioTest, MissingClipIsLoggedOnce) {
  ScopedEnv audioDriver("SDL_AUDIODRIVER", "dummy");
  SdlAudio out(app, assets.path.string());
  ASSERT_TRUE(out.open());
  engine::AudioSource& se = app.audio().Source("SE", "SE");
  se.PlayOneShot("Sounds/not_there");
  se.PlayOneShot("Sounds/not_there");
  out.Update();
  se.PlayOneShot("Sounds/not_there");
  out.Update();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Sounds/not_there"), std::string::npos) << log[0];
}

TEST_F(SdlAudioTest, WithoutADeviceTheGamePlaysOnSilently) {
  ScopedEnv audioDriver("SDL_AUDIODRIVER", "no_such_driver");
  SdlAudio out(app, assets.path.string());
  EXPECT_FALSE(out.open());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("no sound"), std::string::npos) << log[0];
  engine::AudioSource& bgm = app.audio().Source("BGM", "BGM");
  bgm.SetClip("Sounds/loop");
  bgm.Play();
  out.Update();
  out.SetPaused(true);
  EXPECT_TRUE(app.audio().Drain().empty());  // drained, not piling up
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(SdlAudioTest, NoSoundCardFallsBackQuietlyAndSaysSoOnceInTheLog) {
  // ALSA asked for a device it does not have, as on a machine without a sound card.
  ScopedEnv audioDriver("SDL_AUDIODRIVER", "alsa");
  ScopedEnv device("AUDIODEV", "orbshrine_no_such_device");
  const fs::path errFile = assets.path / "stderr.txt";
  fflush(stderr);
  const int saved = dup(2);
  const int file = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, 2);
  close(file);
  bool open = true;
  {
    SdlAudio out(app, assets.path.string());
    open = out.open();
  }
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::ifstream in(errFile);
  std::stringstream printed;
  printed << in.rdbuf();
  EXPECT_FALSE(open);
  EXPECT_EQ(printed.str().find("ALSA"), std::string::npos) << printed.str();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("no sound"), std::string::npos) << log[0];
}

}  // namespace
}  // namespace orb::frontend
