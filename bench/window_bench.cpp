// The window's frame at 572 orbs on a display with no GPU (Xvfb, where SDL's
// OpenGL renderer runs on Mesa's llvmpipe), in CPU time of the whole process
// per frame (llvmpipe draws on threads of its own):
//   BM_WindowFrame/0  drawn by the renderer (the path for a GPU);
//   BM_WindowFrame/1  composed in the game's software canvas and copied,
//                     scaled, into the window's surface (what the game picks
//                     here), every pixel of it each frame;
//   BM_SwayFrame      the same way, a frame in which only the main character
//                     moves (what an idle play screen presents);
//   BM_IdleTurn       a turn of the loop while only animators move (no present);
//   BM_CanvasFloor/0  the software canvas composed and uploaded as one
//                     texture, nothing presented;
//   BM_CanvasFloor/1  the same texture also copied to the window and
//                     presented: the least any frame on this display costs.
// Needs a display: run under xvfb-run (docs/performance.md).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include "bench_game.h"
#include "frontend/fonts.h"
#include "frontend/render.h"
#include "frontend/window.h"

namespace {

using namespace orb;

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

frontend::RenderConfig Config() {
  frontend::RenderConfig c;
  c.assetDir = ORB_ASSET_DIR;
  std::string err;
  c.fontPath = frontend::FindFont(err);
  return c;
}

// A 450x800 window (the game's default) with the renderer the game would
// get, or none (the CPU way draws into the window's own surface).
struct Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::string error;
  std::string name;
  explicit Window(bool withRenderer = true) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      error = SDL_GetError();
      return;
    }
    window = SDL_CreateWindow("bench", 0, 0, 450, 800, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!renderer) {
      error = SDL_GetError();
      return;
    }
    SDL_RenderSetLogicalSize(renderer, 720, 1280);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    name = info.name ? info.name : "?";
    if (!withRenderer) {
      SDL_DestroyRenderer(renderer);
      renderer = nullptr;
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // as RunWindow does
      name += " present, window surface used";
    }
  }
  ~Window() {
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
  std::string Name() const { return name; }
};

struct FullGame {
  platform::MemoryPrefs prefs;
  std::unique_ptr<bench::BenchGame> game;
  FullGame() {
    bench::SeedFullGame(prefs);
    game = std::make_unique<bench::BenchGame>(prefs);
    for (int i = 0; i < 3; ++i) game->Frame();
  }
};

template <class Draw>
void Measure(benchmark::State& state, Draw&& draw) {
  draw();  // pictures and text made once, as in the window
  for (auto _ : state) {
    const double t0 = ProcessCpuSeconds();
    draw();
    state.SetIterationTime(ProcessCpuSeconds() - t0);
  }
}

void BM_WindowFrame(benchmark::State& state) {
  const bool cpu = state.range(0) != 0;
  Window w(!cpu);
  if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
  FullGame g;
  if (g.game->OrbsWaiting() != 572) return state.SkipWithError("the tiers did not fill to 572 orbs");
#ifndef ORB_BASELINE
  frontend::WindowCanvas canvas(w.window, w.renderer, Config());
  if (!canvas.ok()) return state.SkipWithError(canvas.error().c_str());
  Measure(state, [&] {
    canvas.Invalidate();
    canvas.Present(g.game->app->scene());
  });
#else
  if (cpu) return state.SkipWithError("the baseline draws with the renderer only");
  frontend::CanvasRenderer canvas(w.renderer, Config());
  Measure(state, [&] {
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    canvas.Draw(*g.game->app->scene());
    SDL_RenderPresent(w.renderer);
  });
#endif
  state.SetLabel(w.Name() + (cpu ? ", composed on the CPU" : ", drawn by the renderer"));
}
BENCHMARK(BM_WindowFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

#ifndef ORB_BASELINE
void BM_SwayFrame(benchmark::State& state) {
  Window w(false);
  if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
  FullGame g;
  frontend::WindowCanvas canvas(w.window, nullptr, Config());
  if (!canvas.ok()) return state.SkipWithError(canvas.error().c_str());
  engine::App& app = *g.game->app;
  Measure(state, [&] {
    // On to the next frame whose picture differs: the sway moved a pixel.
    const uint64_t before = frontend::FrameSignature(*app.scene());
    for (int i = 0; i < 120 && frontend::FrameSignature(*app.scene()) == before; ++i) app.SkipFrame(1.f / 60);
    canvas.Present(app.scene());
  });
  state.SetLabel(w.Name());
}
BENCHMARK(BM_SwayFrame)->Unit(benchmark::kMillisecond)->UseManualTime();

// A turn of the loop while only animators move, as the window takes it: the
// frame skipped, what the animated objects show taken and, only when that
// changed, what the whole tree shows.
void BM_IdleTurn(benchmark::State& state) {
  FullGame g;
  engine::App& app = *g.game->app;
  std::vector<frontend::DrawnPart> moved, shownMoved, parts;
  for (auto _ : state) {
    app.SkipFrame(1.f / 60);
    frontend::DrawnPartsOf(app.scene()->animatedNodes(), moved);
    if (moved != shownMoved) frontend::DrawnParts(*app.scene(), parts);
    moved.swap(shownMoved);
    benchmark::DoNotOptimize(parts.data());
  }
}
BENCHMARK(BM_IdleTurn)->Unit(benchmark::kMicrosecond);
#endif

void BM_CanvasFloor(benchmark::State& state) {
  Window w;
  if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
  FullGame g;
  frontend::SoftwareCanvas canvas(Config());
  if (!canvas.ok()) return state.SkipWithError(canvas.error().c_str());
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 720, 1280, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Texture* tex = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 720, 1280);
  // An upload costs the same whatever the pixels: a surface of the canvas's size stands in for its own.
  const bool present = state.range(0) != 0;
  Measure(state, [&] {
    canvas.Draw(*g.game->app->scene());
    SDL_UpdateTexture(tex, nullptr, s->pixels, s->pitch);
    if (!present) return;
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, tex, nullptr, nullptr);
    SDL_RenderPresent(w.renderer);
  });
  SDL_DestroyTexture(tex);
  SDL_FreeSurface(s);
  state.SetLabel(w.Name());
}
BENCHMARK(BM_CanvasFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
