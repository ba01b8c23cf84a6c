// Start of the play screen with many orbs stored as waiting: scene load, the
// controller's start sequence putting every orb on screen, and the first
// frame in which each orb's behaviour starts. The rules keep a stored count
// above the capacity, so a store edited by hand or by an old bug can hold
// 100,000; the start must stay linear in that count (it once scanned the
// siblings for every orb it added) and take well under a second.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/game_manager.h"
#include "core/services.h"
#include "engine/app.h"
#include "engine/scene.h"
#include "platform/device.h"
#include "platform/fake_http.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "scenes/game_registry.h"

namespace {

using namespace orb;

void BM_StartWithStoredOrbs(benchmark::State& state) {
  const int orbs = static_cast<int>(state.range(0));
  platform::MemoryPrefs prefs;
  platform::FakeHttpClient http;
  platform::FixedDevice device;
  platform::Log log;
  platform::Settings settings = platform::Settings::Defaults();
  prefs.SetInt("FIRST_PLAY", 1);
  prefs.SetString("SCORE", "1000");
  prefs.SetInt("LEVEL_VELKA", 1);
  prefs.SetInt("FCLT_TORO", 1);
  http.SetHandler([](const std::string&) { return platform::FakeHttpClient::Ok("{\"st\": 1704034800}"); });
  int shown = 0;
  for (auto _ : state) {
    state.PauseTiming();
    prefs.SetInt("ORB", orbs);
    auto app = std::make_unique<engine::App>();
    GameServices& sv = Services(*app);
    sv.prefs = &prefs;
    sv.http = &http;
    sv.device = &device;
    sv.log = &log;
    sv.settings = &settings;
    RegisterGame(*app);
    state.ResumeTiming();

    app->LoadScene(0);
    app->ApplyPendingLoad();
    app->Step(1.f / 60);

    state.PauseTiming();
    shown = app->scene()->Find("GameManager")->Get<GameManager>()->currentOrb[0];
    app.reset();  // tearing the scene down is not part of the start
    state.ResumeTiming();
  }
  if (shown != orbs) state.SkipWithError("not every stored orb came back");
  state.SetComplexityN(orbs);
}
BENCHMARK(BM_StartWithStoredOrbs)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
