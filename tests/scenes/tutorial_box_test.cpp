// Every line of the tutorial fits the text area of every screen's message
// box, in each language, as the front end lays it out with the game's font.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "data/lang.h"
#include "data/tutorial_lines.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "frontend/fonts.h"
#include "frontend/painter.h"
#include "frontend/text_cache.h"
#include "support/game_fixture.h"

namespace orb::frontend {
namespace {

TEST(TutorialBox, EveryLineFitsEveryBoxInEachLanguage) {
  std::string error;
  const std::string font = FindFont(error);
  ASSERT_FALSE(font.empty()) << error;
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 720, 1280, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(target, nullptr);
  {
    SurfacePainter painter(target);
    TextCache text(painter, font);
    ASSERT_TRUE(text.ok()) << text.error();
    testing::GameFixture g;
    g.SeedPlayedGame();
    g.Start("TutorialScene");
    const DataTable& lines = CmnTutorial::tableMes();
    for (const char* screen : {"CanvasGame", "CanvasMenu", "CanvasDialogGacha", "CanvasChara", "CanvasDialog"}) {
      engine::PathMatch m = g.app->scene()->FindPath(std::string(screen) + "/ImageTutorialMsgBox/Text", true);
      ASSERT_EQ(m.nodes.size(), 1u) << screen;
      const engine::Node& label = *m.nodes[0];
      const engine::Rect r = label.WorldRect();
      for (Language lang : {Language::jp, Language::en, Language::cs}) {
        for (int no = 0; no < CmnTutorial::kSteps; ++no) {
          const std::string line = CmnTutorial::GetMes(lines, no, lang);
          if (line.empty()) continue;
          TextStyle style;
          style.size = label.text->fontSize;
          style.wrapWidth = static_cast<int>(r.w);
          PaintImage* img = text.Get(line, style);
          ASSERT_NE(img, nullptr) << no;
          EXPECT_LE(img->w, r.w) << screen << " row " << no << " lang " << static_cast<int>(lang);
          EXPECT_LE(img->h, r.h) << screen << " row " << no << " lang " << static_cast<int>(lang) << ": " << line;
        }
      }
    }
  }
  SDL_FreeSurface(target);
}

}  // namespace
}  // namespace orb::frontend
