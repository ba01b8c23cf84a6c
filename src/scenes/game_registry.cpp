#include "scenes/game_registry.h"

#include "core/game_manager.h"
#include "core/orb_manager.h"
#include "engine/app.h"
#include "engine/scene.h"
#include "engine/scene_loader.h"
#include "platform/embedded.h"
#include "scenes/animations.h"
#include "scenes/menu_behaviours.h"
#include "scenes/startup_notice.h"
#include "scenes/widget_localizers.h"
#include "tutorial/button_skip.h"

namespace orb {
namespace {

void RegisterBehaviours(engine::BehaviourRegistry& r) {
  r.Register<GameManager>("GameManager");
  r.Register<OrbManager>("OrbManager");
  r.On<OrbManager>("OrbManager", "TouchOrb", &OrbManager::TouchOrb);
  r.Register<TextLocalizerBehaviour>("TextLocalizer");
  r.Register<ImgLocalizerBehaviour>("ImgLocalizer");
  r.Register<ButtonSkip>("ButtonSkip");
  r.On<ButtonSkip>("ButtonSkip", "onClick", &ButtonSkip::onClick);
  r.Register<ButtonTutorial>("ButtonTutorial");
  r.On<ButtonTutorial>("ButtonTutorial", "onClick", &ButtonTutorial::onClick);
  RegisterMenuBehaviours(r);
  r.Register<StartupNotice>("StartupNotice");
  r.Register<ButtonHide>("ButtonHide");
  r.On<ButtonHide>("ButtonHide", "OnClick", &ButtonHide::OnClick);
}

engine::LoadResult BuildFromAssets(engine::Scene& scene, const std::string& name) {
  engine::LoadResult r;
  // Templates shared by both scenes first, so either scene can use them.
  const std::string shared = "scenes/templates.json";
  if (auto t = assets::Find(shared)) {
    engine::LoadResult tr = engine::LoadTemplatesFromJson(scene, *t, shared);
    r.errors.insert(r.errors.end(), tr.errors.begin(), tr.errors.end());
  }
  const std::string file = "scenes/" + name + ".json";
  auto text = assets::Find(file);
  if (!text) {
    r.errors.push_back(file + ": missing");
    return r;
  }
  engine::LoadResult sr = engine::LoadSceneFromJson(scene, *text, file);
  r.errors.insert(r.errors.end(), sr.errors.begin(), sr.errors.end());
  return r;
}

}  // namespace

void RegisterGame(engine::App& app) {
  RegisterBehaviours(app.registry());
  RegisterAnimations(app);
  // Mix states: the play screen's, a menu's (music a little down) and the gacha's (music well down).
  engine::AudioMixer& mixer = app.audio().mixer;
  mixer.AddState("gameSoundShot", {});
  mixer.AddState("optionSoundShot", {{{"BGM", -6.f}}});
  mixer.AddState("gachaSoundShot", {{{"BGM", -14.f}}});
  for (const char* name : {"GameScene", "TutorialScene"})
    app.AddScene(name, [name = std::string(name)](engine::Scene& s) { return BuildFromAssets(s, name); });
}

std::vector<std::string> CheckScenes() {
  engine::App app;
  RegisterGame(app);
  std::vector<std::string> out;
  for (const auto& name : app.sceneNames()) {
    engine::LoadResult r = app.CheckScene(name);
    out.insert(out.end(), r.errors.begin(), r.errors.end());
  }
  return out;
}

}  // namespace orb
