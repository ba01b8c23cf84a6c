// Every line of the tutorial fits the text area of every screen's message
// box, in each language, laid out as the player sees it: the language's own
// face and its line breaking.
#include <gtest/gtest.h>

#include <string>

#include "data/lang.h"
#include "data/tutorial_lines.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "frontend/render.h"
#include "support/game_fixture.h"

namespace orb::frontend {
namespace {

TEST(TutorialBox, EveryLineFitsEveryBoxInEachLanguage) {
  RenderConfig config;
  SoftwareCanvas canvas(config);
  ASSERT_TRUE(canvas.ok()) << canvas.error();
  const DataTable& lines = CmnTutorial::tableMes();
  for (Language lang : {Language::jp, Language::en, Language::cs}) {
    testing::GameFixture g;
    SetCurrentLanguage(*g.app, lang);
    g.SeedPlayedGame();
    g.Start("TutorialScene");
    for (const char* screen : {"CanvasGame", "CanvasMenu", "CanvasDialogGacha", "CanvasChara", "CanvasDialog"}) {
      engine::PathMatch m = g.app->scene()->FindPath(std::string(screen) + "/ImageTutorialMsgBox/Text", true);
      ASSERT_EQ(m.nodes.size(), 1u) << screen;
      engine::Node& label = *m.nodes[0];
      int longest = 0;
      for (int no = 0; no < CmnTutorial::kSteps; ++no) {
        label.text->text = CmnTutorial::GetMes(lines, no, lang);
        if (label.text->text.empty()) continue;
        const LabelLayout lay = canvas.Layout(label);
        longest = std::max(longest, static_cast<int>(lay.lines.size()));
        EXPECT_TRUE(lay.fits) << LanguageTag(lang) << " " << screen << " row " << no << ": " << lay.width << "x"
                              << lay.height << " in " << label.WorldRect().w << "x" << label.WorldRect().h;
        EXPECT_EQ(lay.fontSize, label.text->fontSize) << "row " << no << " shrank to fit";
      }
      EXPECT_GE(longest, 2) << "the box is sized by its real lines";
    }
  }
}

}  // namespace
}  // namespace orb::frontend
