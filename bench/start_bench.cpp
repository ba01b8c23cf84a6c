// Start to the first presented frame of the play screen, in a window (run
// under xvfb-run), beside a bare SDL program that opens the same window and
// presents the same first frame from one PNG:
//   BM_StartToFirstFrame/0  the game, with nothing in the picture cache (a first start)
//   BM_StartToFirstFrame/1  the game, the cache filled by an earlier start
//   BM_BareWindowFirstFrame the bare program
// Both from the first call to the first present; closing is not counted.
// The game's start: the store opened, the scene built, the window, its fonts
// and sound opened, the first frame run, every picture and label of it made,
// drawn and presented.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "bench_game.h"
#include "engine/app.h"
#include "frontend/fonts.h"
#include "frontend/render.h"
#include "frontend/session.h"
#include "frontend/window.h"

namespace {

using namespace orb;

frontend::SessionOptions Options(const std::string& data) {
  frontend::SessionOptions o;
  o.dataDir = data;
  o.assetDir = ORB_ASSET_DIR;
  o.seed = 1;
  o.seedGiven = true;
  return o;
}

frontend::RenderConfig Render(const std::string& cache) {
  frontend::RenderConfig r;
  r.assetDir = ORB_ASSET_DIR;
  std::string err;
  r.fontPath = frontend::FindFont(err);
#ifndef ORB_BASELINE
  r.cacheDir = cache;
#else
  (void)cache;
#endif
  return r;
}

// A played game with a few facilities, as a player's folder holds it.
void Seed(const std::string& data) {
  frontend::GameSession s(Options(data));
  std::string err;
  if (!s.Open(err)) return;
  platform::PrefStore& p = s.prefs();
  p.SetInt("FIRST_PLAY", 1);
  p.SetString("SCORE", "12345");
  p.SetInt("LEVEL_VELKA", 3);
  p.SetInt("FCLT_TORO", 2);
  p.SetInt("FCLT_OMIKUJI", 1);
  p.SetString("main_chara", "VELKA");
  p.Flush();
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The game's start and first frame, as main() runs it: seconds from the
// start to the first present (what follows it, closing, is not counted), or
// a negative number when it failed.
double StartOnce(const std::string& data, const frontend::RenderConfig& render) {
  const double t0 = Now();
  frontend::GameSession session(Options(data));
  std::string err;
  if (!session.Open(err)) return -1;
  session.Start();
  frontend::WindowOptions w;
  w.render = render;
  w.maxFrames = 1;
  // The loop ends right after presenting its one frame, before anything closes.
  double presented = -1;
  w.onQuit = [&] { presented = Now(); };
  if (frontend::RunWindow(session.app(), w) != 0 || presented < 0) return -1;
  return presented - t0;
}

void BM_StartToFirstFrame(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) return state.SkipWithError("no display: run under xvfb-run");
  const bool warm = state.range(0) != 0;
  bench::BenchDir dir("start");
  const std::string data = dir.path + "/data", cache = dir.path + "/cache";
  Seed(data);
  if (warm && StartOnce(data, Render(cache)) < 0) return state.SkipWithError("the game did not start");
  for (auto _ : state) {
    if (!warm) std::filesystem::remove_all(cache);
    const double t = StartOnce(data, Render(cache));
    if (t < 0) return state.SkipWithError("the game did not start");
    state.SetIterationTime(t);
  }
  state.SetLabel(warm ? "pictures cached" : "first start");
}
BENCHMARK(BM_StartToFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_BareWindowFirstFrame(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) return state.SkipWithError("no display: run under xvfb-run");
  bench::BenchDir dir("bare");
  const std::string data = dir.path + "/data", png = dir.path + "/first.png";
  Seed(data);
  {
    // The game's first frame, once, as the picture the bare program shows.
    frontend::GameSession session(Options(data));
    std::string err;
    if (!session.Open(err)) return state.SkipWithError(err.c_str());
    session.Start();
    session.Frame(1.f / 60);
    if (!frontend::SaveScreenshot(*session.app().scene(), Render(""), png, err))
      return state.SkipWithError(err.c_str());
  }
  for (auto _ : state) {
    const double t0 = Now();
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    SDL_Window* win = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 450, 800,
                                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* r = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    SDL_RenderSetLogicalSize(r, 720, 1280);
    SDL_Surface* s = IMG_Load(png.c_str());
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
    SDL_FreeSurface(s);
    SDL_RenderClear(r);
    SDL_RenderCopy(r, t, nullptr, nullptr);
    SDL_RenderPresent(r);
    state.SetIterationTime(Now() - t0);
    SDL_DestroyTexture(t);
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(win);
    SDL_Quit();
  }
}
BENCHMARK(BM_BareWindowFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
