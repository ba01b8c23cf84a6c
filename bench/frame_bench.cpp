// The play screen's frame with every tier at its largest capacity (572 orbs
// on screen): the game's frame step, and the software rendering of that frame
// at 720x1280 beside a bare clear-and-present of the same canvas.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "core/encodings.h"
#include "core/game_manager.h"
#include "core/network_time.h"
#include "core/services.h"
#include "data/chara.h"
#include "data/data_table.h"
#include "data/facility.h"
#include "engine/app.h"
#include "engine/scene.h"
#include "frontend/fonts.h"
#include "frontend/render.h"
#include "platform/device.h"
#include "platform/fake_http.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "scenes/game_registry.h"

namespace {

using namespace orb;

// Must equal the "st" value in the HTTP handler below, as the overdue times are reckoned back from
// it.
constexpr double kSt = 1704034800;

// A late game: every facility and every character at level 100, every tier
// overdue, so each fills to its largest capacity.
struct FullGame {
  // The services are declared before the app, so they are destroyed after it; the app holds plain
  // pointers to them.
  platform::MemoryPrefs prefs;
  platform::FakeHttpClient http;
  platform::FixedDevice device;
  platform::Log log;
  platform::Settings settings = platform::Settings::Defaults();
  engine::App app;

  FullGame() {
    prefs.SetInt("FIRST_PLAY", 1);
    prefs.SetString("SCORE", "123456789");
    prefs.SetString("main_chara", "VELKA");
    for (const auto& f : CmnFacility::Catalogue()) prefs.SetInt(f.key, 100);
    const DataTable& t = CmnChara::tableChara();
    for (size_t r = 0; r < t.rowCount(); ++r) prefs.SetInt(std::string("LEVEL_") + t.Cell(r, "ID"), 100);
    // 30 days are 2,592,000 seconds, which puts every tier's reference time at 1701442800.
    const std::string longAgo = EncodePackedTime(UnixTimeToDateTime(kSt - 30 * 86400));
    for (const char* k : keys::GameManagerKeys::KEYS_TIME) prefs.SetString(k, longAgo);
    http.SetHandler([](const std::string&) { return platform::FakeHttpClient::Ok("{\"st\": 1704034800}"); });
    // The services are filled in before the game is registered and its scene loaded, so scene code
    // finds them from its first call.
    GameServices& sv = Services(app);
    sv.prefs = &prefs;
    sv.http = &http;
    sv.device = &device;
    sv.log = &log;
    sv.settings = &settings;
    RegisterGame(app);
    app.LoadScene(0);
    app.ApplyPendingLoad();
    // Lets the time answer arrive and the tiers fill before a benchmark starts measuring.
    for (int i = 0; i < 3; ++i) Frame();
  }
  // Polls HTTP before stepping, so an answer delivered now is there for this same frame. The fixed
  // 1/60 s step keeps game time independent of how fast the benchmark runs.
  void Frame() {
    http.Poll();
    app.Step(1.f / 60);
  }
  // Sums GameManager's own tier counts rather than counting nodes in the scene.
  int OrbsOnScreen() {
    auto& gm = *app.scene()->Find("GameManager")->Get<GameManager>();
    int n = 0;
    for (int c : gm.currentOrb) n += c;
    return n;
  }
};

void BM_FrameStep(benchmark::State& state) {
  FullGame g;
  // After SkipWithError the loop below runs no iterations, so no return is needed.
  if (g.OrbsOnScreen() != 572) state.SkipWithError("the tiers did not fill to 572 orbs");
  for (auto _ : state) g.Frame();
  state.counters["orbs"] = g.OrbsOnScreen();
}
BENCHMARK(BM_FrameStep)->Unit(benchmark::kMicrosecond);

frontend::RenderConfig Config() {
  frontend::RenderConfig c;
  c.assetDir = ORB_ASSET_DIR;
  return c;
}

void BM_RenderFullFrame(benchmark::State& state) {
  FullGame g;
  frontend::SoftwareCanvas canvas(Config());
  if (!canvas.ok()) state.SkipWithError(canvas.error().c_str());
  canvas.Draw(*g.app.scene());  // textures load once, as in the window
  // The game is not stepped here, so the same scene is drawn each time and only rendering is
  // measured.
  for (auto _ : state) canvas.Draw(*g.app.scene());
}
BENCHMARK(BM_RenderFullFrame)->Unit(benchmark::kMillisecond);

void BM_StepAndRender(benchmark::State& state) {
  FullGame g;
  frontend::SoftwareCanvas canvas(Config());
  // An untimed first draw keeps texture loading out of the loop.
  canvas.Draw(*g.app.scene());
  for (auto _ : state) {
    g.Frame();
    canvas.Draw(*g.app.scene());
  }
}
BENCHMARK(BM_StepAndRender)->Unit(benchmark::kMillisecond);

// Builds no game: the time is the canvas's fixed cost, to set against the two rendering figures
// above.
void BM_BareClearAndPresent(benchmark::State& state) {
  frontend::SoftwareCanvas canvas(Config());
  for (auto _ : state) canvas.Clear();
}
BENCHMARK(BM_BareClearAndPresent)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
