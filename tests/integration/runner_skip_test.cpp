// The runner's `wait` skips the frames in which nothing is due. A long play
// (orbs of every tier coming, countdowns, taps, a swipe, the network failing
// and coming back, the app in the background) must end exactly as the same
// script stepped frame by frame: every object's layout, texts and pictures,
// the saved game, the clock, the frame count and the random source.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "frontend/headless.h"
#include "frontend/render.h"
#include "frontend/session.h"
#include "platform/prefs.h"

namespace {

namespace fs = std::filesystem;
using orb::engine::Node;

void Dump(const Node& n, int depth, std::ostream& out) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%*s%s %d pos(%.9g %.9g %.9g) size(%.9g %.9g) scale(%.9g %.9g) anim(%.9g %.9g %.9g %.9g %.9g)",
                depth * 2, "", n.name.c_str(), n.activeSelf() ? 1 : 0, n.position.x, n.position.y, n.position.z,
                n.size.x, n.size.y, n.scale.x, n.scale.y, n.animScale.x, n.animScale.y, n.animOffset.x, n.animOffset.y,
                n.animAlpha);
  out << buf;
  if (n.text) {
    std::snprintf(buf, sizeof buf, " text(%.9g %.9g %.9g %.9g %d)", n.text->color.r, n.text->color.g,
                  n.text->color.b, n.text->color.a, n.text->fontSize);
    out << buf << '"' << n.text->text << '"';
  }
  if (n.image) {
    std::snprintf(buf, sizeof buf, " image(%.9g %.9g %.9g %.9g fill %.9g)", n.image->color.r, n.image->color.g,
                  n.image->color.b, n.image->color.a, n.image->fillAmount);
    out << buf << n.image->path;
  }
  if (n.animator()) out << " state " << n.animator()->currentState() << ' ' << n.animator()->normalizedTime();
  out << '\n';
  for (const auto& c : n.children()) Dump(*c, depth + 1, out);
}

struct Outcome {
  std::string printed;
  std::string state;
  long skipped = 0;
};

Outcome Play(const fs::path& dir, const std::string& script, bool skip) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "script.txt";
  std::ofstream(file) << script;
  orb::frontend::SessionOptions o;
  o.headless = true;
  o.dataDir = (dir / "data").string();
  o.seed = 11;
  o.seedGiven = true;
  orb::frontend::GameSession session(o);
  std::string err;
  EXPECT_TRUE(session.Open(err)) << err;
  orb::frontend::RenderConfig render;
  orb::frontend::ScriptRunner runner(session, render);
  runner.SetSkipIdleFrames(skip);
  const int fd = ::open(file.c_str(), O_RDONLY);
  orb::frontend::LineReader lines(fd);
  std::ostringstream out, errs;
  EXPECT_EQ(runner.Run(lines, out, errs), 0) << errs.str();
  ::close(fd);
  Outcome r;
  r.printed = out.str();
  r.skipped = runner.skippedFrames();
  std::ostringstream st;
  orb::engine::App& app = session.app();
  char clock[128];
  std::snprintf(clock, sizeof clock, "clock %.17g frames %llu\n", app.realtimeSinceStartup(),
                static_cast<unsigned long long>(app.frameCount()));
  st << clock << "random " << std::mt19937_64(app.rng())() << '\n';
  for (const char* key : {"SCORE", "ORB", "ORB_30SEC", "ORB_5M", "ORB_1H", "ORB_6H", "ORB_12H", "TIME", "TIME_30SEC",
                          "TIME_5M", "TIME_1H", "TIME_6H", "TIME_12H", "LOVE_VELKA"}) {
    const auto v = session.prefs().Raw(key);
    st << key << ' ' << (v ? orb::platform::PrefValueToText(*v) : "(absent)") << '\n';
  }
  Dump(app.scene()->root(), 0, st);
  r.state = st.str();
  return r;
}

// The first line where two dumps differ, for a readable failure.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream x(a), y(b);
  std::string l1, l2;
  for (int line = 1;; ++line) {
    const bool m1 = static_cast<bool>(std::getline(x, l1)), m2 = static_cast<bool>(std::getline(y, l2));
    if (!m1 && !m2) return "";
    if (!m1 || !m2 || l1 != l2)
      return "line " + std::to_string(line) + ":\n  skipping: " + (m1 ? l1 : "(end)") + "\n  stepping: " + (m2 ? l2 : "(end)");
  }
}

TEST(RunnerSkip, ALongWaitSkippingIdleFramesEndsAsFrameByFrame) {
  const std::string script = R"(pref-set FIRST_PLAY int 1
pref-set SCORE string 5000
pref-set LEVEL_VELKA int 5
pref-set main_chara string VELKA
pref-set FCLT_TORO int 3
pref-set FCLT_OMIKUJI int 1
pref-set FCLT_KOMAINU int 1
pref-set FCLT_KOMAGITSUNE int 1
pref-set FCLT_OMIKOSHI int 1
pref-set FCLT_AKSIC int 1
time 1704034800
wait 9.5
orbs
touch-orb blue 2
wait 40
text TextRemTime_30S
activate ImageBonz
activate ImageBonz
wait 700
orbs
time-fail
wait 250
time 1704036000
wait 3600
orbs
text CanvasReward/TextOrbRed
press CanvasReward/ButtonNo
touch-orb blue 3
pause 45
wait 130.25
pref SCORE
orbs
)";
  const fs::path base = fs::temp_directory_path() / ("orb-skip-" + std::to_string(::getpid()));
  const Outcome stepped = Play(base / "stepped", script, false);
  const Outcome skipped = Play(base / "skipped", script, true);
  fs::remove_all(base);
  EXPECT_EQ(stepped.skipped, 0);
  EXPECT_GT(skipped.skipped, 4000 * 60) << "the waits skipped most of their frames";
  EXPECT_EQ(FirstDifference(skipped.printed, stepped.printed), "");
  EXPECT_EQ(FirstDifference(skipped.state, stepped.state), "");
}

// Each case is a script whose waits cross something that comes from time
// alone: the day turning at local midnight with a screen open that shows
// the day, network time landing in a wait (a retry round), the tutorial's
// timers, an ad's countdown, the time away told after a pause.
TEST(RunnerSkip, WaitsAcrossTimedEventsEndAsFrameByFrame) {
  // 2024-01-01 00:00 in Japan (the runner's default zone) is 1704034800.
  const std::string played =
      "pref-set FIRST_PLAY int 1\npref-set SCORE string 5000000\npref-set LEVEL_VELKA int 5\n"
      "pref-set main_chara string VELKA\npref-set FCLT_TORO int 3\npref-set FCLT_OMIKUJI int 1\n";
  struct Case {
    const char* what;
    std::string script;
  } cases[] = {
      {"midnight with the gacha dialog open on a sold-out day",
       played + "pref-set TICKET_BUY_CNT int 20\npref-set TICKET_BUY_DATE string 20231231\n"
                "time 1704034770\nframes 2\npress ButtonGacha\nwait 29.5\ntree CanvasDialogGacha\n"
                "wait 1\ntree CanvasDialogGacha\nwait 45\ntree CanvasDialogGacha\npref TICKET_BUY_CNT\n"},
      {"midnight with the level-100 screen open",
       played + "pref-set FIRST_LV100 int 1\npref-set LEVEL_PONTA int 150\n"
                "pref-set LV100_BUTTON_DATE string ,PONTA,20231231\ntime 1704034790\nframes 2\n"
                "press CanvasGame/ButtonLv100\nwait 9.9\ntree CanvasLv100\nwait 20\ntree CanvasLv100\n"},
      {"network time landing in a wait",
       played + "time-fail\nframes 2\nwait 20\ntime 1704034800\nwait 61\norbs\ntext TextRemTime_30S\n"},
      {"the retry line counting down through failing rounds until the time answers",
       played + "time-fail\nframes 2\nwait 7.3\ntext CanvasError/TextRetry\nwait 100.55\n"
                "text CanvasError/TextRetry\ntime 1704034800\nwait 61\norbs\n"},
      {"the tutorial's timers",
       "time 1704034800\nframes 2\ntouch CanvasGame/ImageTouchScreen\nwait 7\n"
       "touch CanvasGame/ImageTouchScreen\nwait 13.3\ntext CanvasGame/ImageTutorialMsgBox/Text\n"},
      {"an ad's countdown",
       played + "pref-set FCLT_KOMAGITSUNE int 1\npref-set ORB_1H int 1\npref-set ITSL_CNT int 6\n"
                "ads-fill 1\ntime 1704034800\nwait 2\npress CanvasReward/ButtonYes\nwait 7\nad\nwait 9\nad\n"},
      // Respawn times a database tool wrote: centuries ahead, and the first day of the calendar.
      {"stored respawn times far ahead and far back",
       played + "pref-set ORB_30SEC int 0\npref-set TIME_30SEC string 8250082658427554571\n"
                "pref-set TIME string 5000000000000000001\ntime 1704034800\nwait 100\norbs\n"
                "text TextRemTime_30S\n"},
      {"the time away after a pause",
       played + "time 1704034800\nwait 5\npause 4000\nwait 8\ntree CanvasAway\n"},
  };
  const fs::path base = fs::temp_directory_path() / ("orb-skip-cases-" + std::to_string(::getpid()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome stepped = Play(base / "stepped", c.script, false);
    const Outcome skipped = Play(base / "skipped", c.script, true);
    EXPECT_GT(skipped.skipped, 0);
    EXPECT_EQ(FirstDifference(skipped.printed, stepped.printed), "");
    EXPECT_EQ(FirstDifference(skipped.state, stepped.state), "");
  }
  fs::remove_all(base);
}

}  // namespace
