// The share button end to end on the desktop: the real screen capture writes
// "KD_ScreenShot.png" as the game draws it (without the banner ad over it),
// and the desktop share sheet puts the text on the clipboard and keeps the picture.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <filesystem>

#include "frontend/desktop_services.h"
#include "frontend/platform_overlay.h"
#include "frontend/render.h"
#include "support/game_fixture.h"

namespace orb {
namespace {

namespace fs = std::filesystem;

uint32_t PixelAt(SDL_Surface* s, int x, int y) {
  return static_cast<const uint32_t*>(s->pixels)[static_cast<size_t>(y) * (s->pitch / 4) + x];
}

TEST(ShareCapture, TheScreenshotIsAPngOfTheGameWithoutTheBannerAdAndTheTextGoesToTheClipboard) {
  const fs::path dir = fs::temp_directory_path() / "orb-share-capture-test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  testing::GameFixture g;
  g.device.locale = "en_US";
  g.device.dataDir = dir.string();
  g.SetNetworkTime(1704034800);
  g.SeedPlayedGame(100);
  platform::HouseAds& house = g.UseHouseAds(1);
  frontend::RenderConfig config;
  config.assetDir = ORB_ASSET_DIR;
  frontend::SoftwareScreenCapture capture(*g.app, config);
  platform::MemoryClipboard clipboard;
  platform::DesktopShareSheet sheet(clipboard, g.device, g.log, (dir / "shared").string(), "");
  Services(*g.app).capture = &capture;
  Services(*g.app).share = &sheet;
  frontend::PlatformOverlay overlay(*g.app, &house, &sheet);
  g.Start();
  g.Wait(1.5);
  overlay.Sync(g.app->realtimeSinceStartup());
  ASSERT_NE(house.banner(), nullptr) << "a banner ad is on screen";

  g.Press("ButtonShare");
  const fs::path shot = dir / "KD_ScreenShot.png";
  ASSERT_TRUE(fs::exists(shot)) << capture.lastError();
  g.Wait(1.1);
  EXPECT_EQ(clipboard.Text(),
            "Velka Lv.1 Affection 0%\n#OrbShrine #IdleGame\n【Android】https://orbshrine.example/store/android\n"
            "【iPhone】https://orbshrine.example/store/ios");
  EXPECT_TRUE(fs::exists(dir / "shared" / "orbshrine-share-0001.png"));

  SDL_Surface* loaded = IMG_Load(shot.string().c_str());
  ASSERT_NE(loaded, nullptr) << IMG_GetError();
  SDL_Surface* png = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->w, 720);
  EXPECT_EQ(png->h, 1280);
  // What the player sees has the banner ad over the strip; the shared picture has the game's plaque.
  frontend::SoftwareCanvas seen(config);
  ASSERT_TRUE(seen.ok()) << seen.error();
  seen.Draw(*g.app->scene(), true);
  frontend::SoftwareCanvas game(config);
  game.Draw(*g.app->scene(), false);
  int differ = 0, sameAsGame = 0;
  for (int x = 150; x < 650; x += 10) {
    differ += seen.Pixel(x, 1190) != game.Pixel(x, 1190);
    sameAsGame += (PixelAt(png, x, 1190) | 0xff000000u) == (game.Pixel(x, 1190) | 0xff000000u);
  }
  EXPECT_GT(differ, 30) << "the banner ad covers the strip on screen";
  EXPECT_GT(sameAsGame, 45) << "the shared picture shows the strip without the ad";
  SDL_FreeSurface(png);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orb
