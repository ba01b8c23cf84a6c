// The play screen with no network time, as the window without a GPU shows
// it: between the retry line's seconds nothing is redrawn, and a second of
// its countdown redraws only the room the line's text takes, showing what a
// whole redraw shows.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/node.h"
#include "frontend/render.h"
#include "frontend/window.h"
#include "support/game_fixture.h"

namespace orb::frontend {
namespace {

class OfflineScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = std::getenv("SDL_VIDEODRIVER")) oldDriver = v;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  void TearDown() override {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (oldDriver) setenv("SDL_VIDEODRIVER", oldDriver->c_str(), 1);
    else unsetenv("SDL_VIDEODRIVER");
  }
  std::optional<std::string> oldDriver;
};

// The pixels of two windows that differ.
int Differing(SDL_Window* a, SDL_Window* b) {
  SDL_Surface* sa = SDL_GetWindowSurface(a);
  SDL_Surface* sb = SDL_GetWindowSurface(b);
  if (!sa || !sb || sa->w != sb->w || sa->h != sb->h) return -1;
  int differ = 0;
  for (int y = 0; y < sa->h; ++y) {
    const auto* pa = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(sa->pixels) + y * sa->pitch);
    const auto* pb = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(sb->pixels) + y * sb->pitch);
    for (int x = 0; x < sa->w; ++x) differ += (pa[x] & 0xFFFFFF) != (pb[x] & 0xFFFFFF);
  }
  return differ;
}

TEST_F(OfflineScreen, ACountdownSecondRedrawsOnlyTheRetryLine) {
  testing::GameFixture g;
  g.SeedPlayedGame();
  g.FailNetwork();
  g.Start();
  g.Frames(2);
  ASSERT_TRUE(g.Find("CanvasError/TextRetry")) << "the overlay is not up";
  RenderConfig config;
  config.assetDir = ORB_ASSET_DIR;
  // The game's default window, whose scale is not a whole number.
  SDL_Window* liveWin = SDL_CreateWindow("live", 0, 0, 450, 800, 0);
  SDL_Window* wholeWin = SDL_CreateWindow("whole", 0, 0, 450, 800, 0);
  ASSERT_TRUE(liveWin && wholeWin) << SDL_GetError();
  {
    WindowCanvas live(liveWin, nullptr, config), whole(wholeWin, nullptr, config);
    ASSERT_TRUE(live.ok() && whole.ok()) << live.error() << whole.error();
    live.Present(g.app->scene());
    const engine::Node* line = g.Find("CanvasError/TextRetry");
    for (int second = 0; second < 2; ++second) {
      SCOPED_TRACE(second);
      const std::string shown = g.Text("CanvasError/TextRetry");
      std::array<int, 4> r{};
      for (int frame = 0; frame < 90 && g.Text("CanvasError/TextRetry") == shown; ++frame) {
        g.Frames(1);
        live.Present(g.app->scene());
        r = live.redrawn();
        if (g.Text("CanvasError/TextRetry") == shown) {
          ASSERT_EQ(r[2] * r[3], 0) << "redrawn within a second";
        }
      }
      ASSERT_NE(g.Text("CanvasError/TextRetry"), shown) << "the countdown did not move";
      // Redrawn: inside the line's own rectangle, nothing else.
      const engine::Rect box = line->WorldRect();
      EXPECT_GT(r[2] * r[3], 0);
      EXPECT_GE(r[0], std::floor(box.x) - 1);
      EXPECT_GE(r[1], std::floor(box.y) - 1);
      EXPECT_LE(r[0] + r[2], std::ceil(box.x + box.w) + 1);
      EXPECT_LE(r[1] + r[3], std::ceil(box.y + box.h) + 1);
      whole.Invalidate();
      whole.Present(g.app->scene());
      EXPECT_EQ(Differing(liveWin, wholeWin), 0) << "pixels the partial redraw left wrong";
    }
  }
  SDL_DestroyWindow(liveWin);
  SDL_DestroyWindow(wholeWin);
}

}  // namespace
}  // namespace orb::frontend
