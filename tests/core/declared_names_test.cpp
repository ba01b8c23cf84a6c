// Every object the game's code relies on is declared by the behaviour that
// uses it, so renaming one in a screen or template file fails the load (and
// therefore `--check-data`) with the file and the object's path, instead of
// leaving a screen silently blank.
#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "engine/app.h"
#include "engine/scene_loader.h"
#include "platform/embedded.h"
#include "scenes/game_registry.h"

namespace orb {
namespace {

using nlohmann::json;

// Renames the first object called `from` anywhere in `j`.
bool Rename(json& j, const std::string& from, const std::string& to) {
  if (j.is_object() && j.value("name", "") == from) {
    j["name"] = to;
    return true;
  }
  if (j.is_object() || j.is_array())
    for (json& c : j)
      if (Rename(c, from, to)) return true;
  return false;
}

// The first object called `name` anywhere in `j`.
json* FindObject(json& j, const std::string& name) {
  if (j.is_object() && j.value("name", "") == name) return &j;
  if (j.is_object() || j.is_array())
    for (json& c : j)
      if (json* f = FindObject(c, name)) return f;
  return nullptr;
}

struct Case {
  const char* scene;       // "GameScene" or "TutorialScene"
  const char* file;        // the file edited, under scenes/
  const char* under;       // the object below which the rename happens
  const char* object;      // the object renamed
  const char* reportedIn;  // the file of the object whose reference breaks
  const char* message;     // the report after that file's name: the object's path and what it misses
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.file << ": " << c.object; }
};

class DeclaredNames : public ::testing::TestWithParam<Case> {};

// The scene is built from its list as the game builds it, with one file edited.
TEST_P(DeclaredNames, RenamingAnObjectTheCodeUsesFailsTheLoadWithItsFileAndPath) {
  const Case& c = GetParam();
  const std::string edited = std::string("scenes/") + c.file;
  json doc = json::parse(*assets::Find(edited));
  json* target = FindObject(doc, c.under);
  ASSERT_NE(target, nullptr) << c.under;
  ASSERT_TRUE(Rename(*target, c.object, std::string(c.object) + "Renamed")) << c.object;
  const std::string text = doc.dump();

  engine::App app;
  RegisterGame(app);
  app.AddScene("Edited", [&](engine::Scene& s) {
    const std::string list = std::string("scenes/") + c.scene + ".json";
    return engine::LoadSceneFromJson(s, *assets::Find(list), list, [&](const std::string& f) {
      return f == edited ? std::optional<std::string_view>(text) : assets::Find(f);
    });
  });
  const engine::LoadResult r = app.CheckScene("Edited");
  EXPECT_THAT(r.errors, ::testing::Contains(std::string("scenes/") + c.reportedIn + ": " + c.message));
}

INSTANTIATE_TEST_SUITE_P(
    ObjectsOfTheScreens, DeclaredNames,
    ::testing::Values(
        Case{"GameScene", "screens/CanvasMenu.json", "CanvasMenu", "ImageUIBack", "screens/CanvasMenu.json",
             "CanvasMenu/ScrollView/Content: ScrollController: needs an object \"ImageUIBack/TextScore\" under CanvasMenu"},
        Case{"GameScene", "screens/CanvasMenu.json", "CanvasMenu", "Content", "screens/CanvasGame.json",
             "CanvasGame/ButtonMenu: ButtonMenu: needs an object \"Content\" under CanvasMenu"},
        Case{"GameScene", "screens/CanvasGame.json", "CanvasGame", "ImageFcltToro2", "screens/GameManager.json",
             "GameManager: GameManager: needs an object \"ImageFcltToro2\" under CanvasGame"},
        Case{"GameScene", "screens/CanvasGame.json", "CanvasGame", "ButtonLv100", "screens/GameManager.json",
             "GameManager: GameManager: field buttonLv100: no object \"ButtonLv100\""},
        Case{"GameScene", "templates.json", "FcltRow", "txtLv", "screens/CanvasMenu.json",
             "CanvasMenu/ScrollView/Content: ScrollController: template \"FcltRow\" has no object \"txtLv\""},
        Case{"GameScene", "templates.json", "Orb", "TextCnt", "screens/GameManager.json",
             "GameManager: GameManager: template \"Orb\" has no object \"TextCnt\""},
        // What the tutorial's script and controller act on.
        Case{"TutorialScene", "screens/tutorial/CanvasGame.json", "CanvasGame", "ImageFcltToro1", "screens/tutorial/GameManager.json",
             "GameManager: Tutorial_GameManager: needs an object \"ImageFcltToro1\" under CanvasGame"},
        Case{"TutorialScene", "screens/tutorial/CanvasGame.json", "CanvasGame", "ImageOrbPurple", "screens/tutorial/CanvasMenu.json",
             "CanvasMenu/ImageTouchScreen: Tutorial_TouchScreen: needs an object \"ImageOrbPurple\" under CanvasGame"},
        Case{"TutorialScene", "screens/tutorial/CanvasMenu.json", "CanvasMenu", "ImageInfo", "screens/tutorial/CanvasMenu.json",
             "CanvasMenu/ImageTouchScreen: Tutorial_TouchScreen: needs an object \"ImageInfo\" under CanvasMenu"},
        Case{"TutorialScene", "screens/tutorial/CanvasMenu.json", "CanvasMenu", "ImageTutorialMsgBox", "screens/tutorial/CanvasMenu.json",
             "CanvasMenu/ImageTouchScreen: Tutorial_TouchScreen: field tutorialMsgBox: no object \"CanvasMenu/ImageTutorialMsgBox\""},
        Case{"TutorialScene", "tutorial_templates.json", "TutorialArrow2", "Left", "tutorial_templates.json",
             "TutorialArrow2: TutorialArrow: needs an object \"Left\" under TutorialArrow2"}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.object); });

TEST(DeclaredNames, TheShippedScenesLoadClean) {
  engine::App app;
  RegisterGame(app);
  for (const auto& name : app.sceneNames()) {
    const engine::LoadResult r = app.CheckScene(name);
    EXPECT_TRUE(r.ok()) << name << ": " << (r.errors.empty() ? "" : r.errors[0]);
  }
}

}  // namespace
}  // namespace orb
