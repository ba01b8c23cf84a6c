// What saving costs the frames that save most, on the real SQLite store:
//   BM_SwipeFrame      one swipe collecting 100 blue orbs (animation off, so
//                      each pays at once) and its frame, as the game saves;
//   BM_SwipeFrameFloor the same frame with the store in memory, plus one
//                      SQLite commit of what the frame changed;
//   BM_StartFillFrame  the first two frames of a start, in the second of which
//                      the network time lands and every overdue tier fills
//                      (572 orbs), as the game saves.
// Counters: commits per frame, orbs paid per frame; for the start, commits
// over both frames and in the one that fills.
#include <benchmark/benchmark.h>

#include <memory>
#include <set>

#include "bench_game.h"
#include "platform/sqlite_prefs.h"

namespace {

using namespace orb;
using bench::BenchDir;
using bench::BenchGame;

std::unique_ptr<platform::SqlitePrefs> OpenStore(const std::string& dir, platform::Log& log) {
  return platform::SqlitePrefs::Open(dir, log).store;
}

// The game's frame end: the front end commits what the frame flushed.
void EndFrame(platform::SqlitePrefs& store) {
#ifndef ORB_BASELINE
  store.CommitHeld();
#else
  (void)store;
#endif
}

int Commits(const platform::SqlitePrefs& store) {
#ifndef ORB_BASELINE
  return store.commitCount();
#else
  return store.flushCount();
#endif
}

// The dialog that opens by itself over the play screen (the reward offer
// once red, silver and gold orbs wait) is answered no, as a player would.
void CloseDialogs(BenchGame& g) {
  engine::PathMatch m = g.app->scene()->FindPath("CanvasReward/ButtonNo", false);
  if (m.nodes.size() == 1) engine::App::Click(*m.nodes[0]);
}

// Puts 100 more blue orbs on the screen, on a grid over everything else so
// that a finger reaches each, and returns where it meets them.
std::vector<engine::Vec2> Refill(BenchGame& g) {
  CloseDialogs(g);
  engine::Node* canvas = g.gm().canvasGame;
  std::set<const engine::Node*> old;
  for (const auto& c : canvas->children()) old.insert(c.get());
  for (int i = 0; i < 100; ++i) g.gm().CreateOrb(1);
  g.gm().currentOrb[0] += 100;
  int i = 0;
  for (const auto& c : canvas->children()) {
    if (old.count(c.get()) || !c->Get<OrbManager>()) continue;
    // Rows on the open ground between the instrument and the menu bar.
    c->position = {-297.f + 66.f * (i % 10), -330.f + 21.f * (i / 10), 0};
    ++i;
  }
  return bench::OrbPoints(*g.app, ORB_KIND::BLUE, 100);
}

void Swipe(engine::App& app, const std::vector<engine::Vec2>& points) {
  app.PointerDown(points[0]);
  for (size_t i = 1; i < points.size(); ++i) app.PointerMove(points[i], true);
  app.PointerUp(points.back());
}

void BM_SwipeFrame(benchmark::State& state) {
  BenchDir dir("swipe");
  platform::Log log;
  auto store = OpenStore(dir.path, log);
  if (!store) return state.SkipWithError("the store did not open");
  bench::SeedFullGame(*store);
  store->SetString(Prefs::KEY_ORB_ANIME, Prefs::VAL_OFF);
  store->Flush();
#ifndef ORB_BASELINE
  store->HoldFlushes(true);
#endif
  BenchGame g(*store);
  for (int i = 0; i < 3; ++i) g.Frame(), EndFrame(*store);
  long paid = 0;
  int commits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<engine::Vec2> points = Refill(g);
    if (points.empty()) return state.SkipWithError("no orb within reach");
    EndFrame(*store);
    const int before = g.gm().currentOrb[0];
    const int commitsBefore = Commits(*store);
    state.ResumeTiming();
    Swipe(*g.app, points);
    g.Frame();
    EndFrame(*store);
    state.PauseTiming();
    paid += before - g.gm().currentOrb[0];
    commits += Commits(*store) - commitsBefore;
    state.ResumeTiming();
  }
  state.counters["orbs/frame"] = benchmark::Counter(static_cast<double>(paid), benchmark::Counter::kAvgIterations);
  state.counters["commits/frame"] = benchmark::Counter(commits, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SwipeFrame)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_SwipeFrameFloor(benchmark::State& state) {
  BenchDir dir("swipe-floor");
  platform::Log log;
  auto store = OpenStore(dir.path, log);
  if (!store) return state.SkipWithError("the store did not open");
  platform::MemoryPrefs memory;
  bench::SeedFullGame(memory);
  memory.SetString(Prefs::KEY_ORB_ANIME, Prefs::VAL_OFF);
  BenchGame g(memory);
  for (int i = 0; i < 3; ++i) g.Frame();
  long paid = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<engine::Vec2> points = Refill(g);
    if (points.empty()) return state.SkipWithError("no orb within reach");
    const int before = g.gm().currentOrb[0];
    state.ResumeTiming();
    Swipe(*g.app, points);
    g.Frame();
    // One commit of what the frame changed.
    store->SetString(keys::GameManagerKeys::KEY_SCORE, memory.GetString(keys::GameManagerKeys::KEY_SCORE, "0"));
    store->SetInt(keys::GameManagerKeys::KEY_ORB_3S, g.gm().currentOrb[0]);
    store->Flush();
    state.PauseTiming();
    paid += before - g.gm().currentOrb[0];
    state.ResumeTiming();
  }
  state.counters["orbs/frame"] = benchmark::Counter(static_cast<double>(paid), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SwipeFrameFloor)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_StartFillFrame(benchmark::State& state) {
  BenchDir dir("start-fill");
  platform::Log log;
  int commits = 0, fillCommits = 0, orbs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(dir.path);
    std::filesystem::create_directories(dir.path);
    auto store = OpenStore(dir.path, log);
    if (!store) return state.SkipWithError("the store did not open");
    bench::SeedFullGame(*store);
    store->Flush();
#ifndef ORB_BASELINE
    store->HoldFlushes(true);
#endif
    auto g = std::make_unique<BenchGame>(*store);
    const int before = Commits(*store);
    state.ResumeTiming();
    g->Frame();  // the time request goes out
    EndFrame(*store);
    const int beforeFill = Commits(*store);
    g->Frame();  // the time lands: every tier fills
    EndFrame(*store);
    state.PauseTiming();
    commits += Commits(*store) - before;
    fillCommits += Commits(*store) - beforeFill;
    orbs = g->OrbsWaiting();
    g.reset();
    store.reset();
    state.ResumeTiming();
  }
  state.counters["commits/start"] = benchmark::Counter(commits, benchmark::Counter::kAvgIterations);
  state.counters["commits/fill"] = benchmark::Counter(fillCommits, benchmark::Counter::kAvgIterations);
  state.counters["orbs"] = orbs;
}
BENCHMARK(BM_StartFillFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
