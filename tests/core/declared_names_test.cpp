// Every object the game's code relies on is declared by the behaviour that
// uses it, so renaming one in a scene or template file fails the load (and
// therefore `--check-data`) with the object's path, instead of leaving a
// screen silently blank.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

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
  const char* file;     // "GameScene", "TutorialScene" or "templates" (then with the play scene)
  const char* under;    // the object below which the rename happens
  const char* object;   // the object renamed
  const char* message;  // a piece of the report that names it
};

class DeclaredNames : public ::testing::TestWithParam<Case> {};

TEST_P(DeclaredNames, RenamingAnObjectTheCodeUsesFailsTheLoadWithItsPath) {
  const Case& c = GetParam();
  const std::string sceneFile = std::string(c.file) == "TutorialScene" ? "TutorialScene" : "GameScene";
  json scene = json::parse(*assets::Find("scenes/" + sceneFile + ".json"));
  json templates = json::parse(*assets::Find("scenes/templates.json"));
  json* target = FindObject(std::string(c.file) == "templates" ? templates : scene, c.under);
  ASSERT_NE(target, nullptr) << c.under;
  ASSERT_TRUE(Rename(*target, c.object, std::string(c.object) + "Renamed")) << c.object;

  engine::App app;
  RegisterGame(app);
  app.AddScene("Edited", [&](engine::Scene& s) {
    engine::LoadResult r = engine::LoadTemplatesFromJson(s, templates.dump(), "templates.json");
    engine::LoadResult sr = engine::LoadSceneFromJson(s, scene.dump(), sceneFile + ".json");
    r.errors.insert(r.errors.end(), sr.errors.begin(), sr.errors.end());
    return r;
  });
  const engine::LoadResult r = app.CheckScene("Edited");
  bool named = false;
  for (const std::string& e : r.errors) named |= e.find(c.message) != std::string::npos;
  EXPECT_TRUE(named) << "no report naming " << c.message << "; got " << (r.errors.empty() ? "none" : r.errors[0]);
}

INSTANTIATE_TEST_SUITE_P(
    ObjectsOfTheScreens, DeclaredNames,
    ::testing::Values(Case{"GameScene", "CanvasMenu", "ImageUIBack", "\"ImageUIBack/TextScore\" under CanvasMenu"},
                      Case{"GameScene", "CanvasMenu", "Content", "\"Content\" under CanvasMenu"},
                      Case{"GameScene", "CanvasGame", "ImageFcltToro2", "\"ImageFcltToro2\" under CanvasGame"},
                      Case{"GameScene", "CanvasGame", "ButtonLv100", "no object \"ButtonLv100\""},
                      Case{"templates", "FcltRow", "txtLv", "has no object \"txtLv\""},
                      Case{"templates", "Orb", "TextCnt", "has no object \"TextCnt\""},
                      // What the tutorial's script and controller act on.
                      Case{"TutorialScene", "CanvasGame", "ImageFcltToro1", "\"ImageFcltToro1\" under CanvasGame"},
                      Case{"TutorialScene", "CanvasGame", "ImageOrbPurple", "\"ImageOrbPurple\" under CanvasGame"},
                      Case{"TutorialScene", "CanvasMenu", "ImageInfo", "\"ImageInfo\" under CanvasMenu"},
                      Case{"TutorialScene", "CanvasMenu", "ImageTutorialMsgBox", "no object \"CanvasMenu/ImageTutorialMsgBox\""},
                      Case{"TutorialScene", "TutorialArrow2", "Left", "has no object \"Left\""}),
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
