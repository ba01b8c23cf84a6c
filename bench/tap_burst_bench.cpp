// What a burst of taps on the main character costs with the real store: the
// game's way (the front end holds a frame's flushes and commits them once at
// the frame's end) beside one commit per tap (each flush on its own). Each
// iteration is a burst of `taps` taps followed by their frame.
//
// Runs in $ORB_BENCH_DIR, else in a fresh folder under the current directory:
// /tmp may live in memory, where fsync costs nothing.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_game.h"
#include "platform/sqlite_prefs.h"

namespace {

using namespace orb;

// A played game on the SQLite store, with no network: no orb comes due, so
// every flush measured is a tap's.
struct TapGame {
  bench::BenchDir dir{"tap-bench"};
  platform::Log log;
  std::unique_ptr<platform::SqlitePrefs> prefs;
  std::unique_ptr<bench::BenchGame> game;
  engine::Node* bonz = nullptr;

  bool Open() {
    auto opened = platform::SqlitePrefs::Open(dir.path, log);
    if (!opened.store) return false;
    prefs = std::move(opened.store);
    prefs->SetInt("FIRST_PLAY", 1);
    prefs->SetString("SCORE", "1000");
    prefs->SetInt("LEVEL_VELKA", 37);
    prefs->SetInt("FCLT_TORO", 1);
    prefs->SetString("main_chara", "VELKA");
    prefs->Flush();
    game = std::make_unique<bench::BenchGame>(*prefs, false);
    Frame();
    bonz = game->app->scene()->Find("ImageBonz");
    return bonz && bonz->button;
  }
  void Frame() {
    game->Frame();
    prefs->CommitHeld();
  }
};

void BM_TapBurst(benchmark::State& state) {
  const int taps = static_cast<int>(state.range(0));
  const bool commitEachTap = state.range(1) != 0;
  TapGame g;
  if (!g.Open()) {
    state.SkipWithError("the game did not start on the SQLite store");
    return;
  }
  g.prefs->HoldFlushes(!commitEachTap);
  const int before = g.prefs->commitCount();
  for (auto _ : state) {
    for (int i = 0; i < taps; ++i) g.bonz->button->onClick();
    g.Frame();
  }
  state.counters["commits/burst"] =
      benchmark::Counter(g.prefs->commitCount() - before, benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * taps);
  state.SetLabel(commitEachTap ? "one commit per tap" : "as the game does");
}
BENCHMARK(BM_TapBurst)->Args({20, 0})->Args({20, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
