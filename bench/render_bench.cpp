// Software rendering of a busy play screen at 720x1280: the shrine backdrop,
// 572 orbs (96x96 pictures) and about thirty labels, beside a bare SDL
// software clear-and-present of the same canvas (the floor any frame pays).
//
//   render_bench [--frame-png=FILE] [benchmark options]
// --frame-png writes the benchmarked frame, to look at what was measured.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <iostream>
#include <random>
#include <string>

#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "frontend/render.h"

// Counts the C++ allocations, to show that a steady frame makes none.
// (GCC 12 takes malloc/free inside replacement operators for a mismatch.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
std::atomic<long> g_allocations{0};

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using orb::engine::Node;

constexpr int kOrbs = 572;
constexpr int kLabels = 30;

bool HasPicture(const std::string& path) {
  std::error_code ec;
  const std::string base = std::string(ORB_ASSET_DIR) + "/" + path;
  return std::filesystem::exists(base + ".svg", ec) || std::filesystem::exists(base + ".png", ec);
}

Node* Place(Node* parent, const std::string& name, float x, float y, float w, float h) {
  Node* n = parent->AddChild(name);
  n->anchor = {0, 1};
  n->pivot = {0, 1};
  n->position = {x, -y, 0};
  n->size = {w, h};
  return n;
}

// The play screen at its fullest: every tier at a large capacity.
struct BenchScene {
  orb::engine::App app;
  orb::engine::Scene scene{app, "BenchScene", 0};
  Node* score = nullptr;

  explicit BenchScene(int orbCount = kOrbs) {
    Node& root = scene.root();
    Node* bg = Place(&root, "ImageBack", 0, 0, 720, 1280);
    if (HasPicture("Images/bg_shrine")) bg->Image().path = "Images/bg_shrine";
    else bg->Image().color = {0.25f, 0.3f, 0.35f, 1};

    static const char* kKinds[] = {"Images/orb_blue", "Images/orb_green", "Images/orb_purple",
                                   "Images/orb_red",  "Images/orb_silver", "Images/orb_gold"};
    Node* orbs = Place(&root, "CanvasGame", 0, 0, 720, 1280);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(0, 720 - 96), y(200, 1280 - 300);
    for (int i = 0; i < orbCount; ++i)
      Place(orbs, "Orb", x(rng), y(rng), 96, 96)->Image().path = kKinds[i % 6];

    static const char* kTexts[] = {"P：12,345,678", "Lv.120", "オーブ神社", "宝珠神社", "Orb Shrine",
                                   "ガチャ", "施設", "キャラ", "設定", "00:02:59"};
    for (int i = 0; i < kLabels; ++i) {
      Node* label = Place(&root, "Text", 20.f + (i % 3) * 230, 20.f + (i / 3) * 40.f, 220, 36);
      auto& t = label->Text();
      t.text = kTexts[i % 10];
      t.fontSize = 26;
      t.color = {1, 1, 1, 1};
      if (i % 5 == 0) t.outline = 2;
    }
    score = Place(&root, "TextScore", 20, 1200, 680, 60);
    score->Text().text = "P：0";
    score->Text().fontSize = 44;
  }
};

orb::frontend::RenderConfig Config() {
  orb::frontend::RenderConfig c;
  c.assetDir = ORB_ASSET_DIR;
  return c;
}

void BM_BareClearPresent(benchmark::State& state) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 720, 1280, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
  for (auto _ : state) {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
    benchmark::DoNotOptimize(s->pixels);
  }
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(s);
}
BENCHMARK(BM_BareClearPresent)->Unit(benchmark::kMillisecond);

// A steady frame: every texture already made. The argument is the number of orbs.
void BM_RenderFrame(benchmark::State& state) {
  BenchScene b(static_cast<int>(state.range(0)));
  orb::frontend::SoftwareCanvas canvas(Config());
  if (!canvas.ok()) return state.SkipWithError(canvas.error().c_str());
  canvas.Draw(b.scene);
  const long before = g_allocations.load();
  for (auto _ : state) canvas.Draw(b.scene);
  state.counters["objects"] = static_cast<double>(state.range(0) + kLabels + 2);
  state.counters["allocs/frame"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(kOrbs);

// The same frame through SDL's software renderer (the path a window without a
// GPU takes), for comparison with the memory canvas above.
void BM_RenderFrameSdlSoftwareRenderer(benchmark::State& state) {
  BenchScene b;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 720, 1280, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
  {
    orb::frontend::CanvasRenderer canvas(r, Config());
    if (!canvas.ok()) return state.SkipWithError(canvas.error().c_str());
    for (auto _ : state) {
      SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
      SDL_RenderClear(r);
      canvas.Draw(b.scene);
      SDL_RenderPresent(r);
    }
  }
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(s);
}
BENCHMARK(BM_RenderFrameSdlSoftwareRenderer)->Unit(benchmark::kMillisecond);

// The score label shows a new value every frame (points counting up).
void BM_RenderFrameNewScoreText(benchmark::State& state) {
  BenchScene b;
  orb::frontend::SoftwareCanvas canvas(Config());
  if (!canvas.ok()) return state.SkipWithError(canvas.error().c_str());
  canvas.Draw(b.scene);
  long points = 0;
  for (auto _ : state) {
    b.score->Text().text = "P：" + std::to_string(points += 1234);
    canvas.Draw(b.scene);
  }
}
BENCHMARK(BM_RenderFrameNewScoreText)->Unit(benchmark::kMillisecond);

// The first frame of a fresh canvas: font opening, SVG rasterising, text layout.
void BM_FirstFrame(benchmark::State& state) {
  BenchScene b;
  for (auto _ : state) {
    orb::frontend::SoftwareCanvas canvas(Config());
    if (!canvas.ok()) return state.SkipWithError(canvas.error().c_str());
    canvas.Draw(b.scene);
  }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--frame-png=", 12) != 0) continue;
    BenchScene b;
    std::string error;
    if (!orb::frontend::SaveScreenshot(b.scene, Config(), argv[i] + 12, error)) {
      std::cerr << "render_bench: " << error << '\n';
      return 1;
    }
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    break;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
