#include "scenes/game_registry.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

#include "characters/gacha_animations.h"
#include "characters/gacha_dialog.h"
#include "characters/gacha_tickets.h"
#include "core/away_summary.h"
#include "core/daily_backup.h"
#include "core/game_manager.h"
#include "core/orb_manager.h"
#include "core/retry_notice.h"
#include "core/score_popup.h"
#include "core/tier_marks.h"
#include "engine/app.h"
#include "engine/scene.h"
#include "engine/scene_loader.h"
#include "facilities/row_marks.h"
#include "platform/embedded.h"
#include "scenes/ads_share_behaviours.h"
#include "scenes/animations.h"
#include "scenes/backup_registry.h"
#include "scenes/menu_behaviours.h"
#include "scenes/scroll_indicator.h"
#include "scenes/startup_notice.h"
#include "scenes/widget_localizers.h"
#include "tutorial/button_skip.h"
#include "tutorial/tutorial_arrow.h"
#include "tutorial/tutorial_game_manager.h"
#include "tutorial/tutorial_toggle.h"
#include "tutorial/tutorial_touch_screen.h"

namespace orb {
namespace {

void RegisterBehaviours(engine::BehaviourRegistry& r) {
  r.Register<GameManager>("GameManager");
  r.Register<NetworkRetryNotice>("NetworkRetryNotice");
  r.Register<OrbManager>("OrbManager")
      .On("TouchOrb", &OrbManager::TouchOrb);
  r.Register<TextLocalizerBehaviour>("TextLocalizer");
  r.Register<ImgLocalizerBehaviour>("ImgLocalizer");
  // A label's "en"/"cs" texts and a picture's "en"/"cs" paths in the scene files.
  r.SetTextVariants({"TextLocalizer",
                     {{"en", "englishText"}, {"enSize", "englishFontSize"}, {"cs", "csText"}, {"csSize", "csFontSize"}}});
  r.SetImageVariants({"ImgLocalizer", {{"en", "imgNameEn"}, {"cs", "imgNameNul"}}});
  r.Register<ButtonSkip>("ButtonSkip")
      .On("onClick", &ButtonSkip::onClick);
  r.Register<ButtonTutorial>("ButtonTutorial")
      .On("onClick", &ButtonTutorial::onClick);
  r.Register<Tutorial_GameManager>("Tutorial_GameManager");
  r.Register<Tutorial_TouchScreen>("Tutorial_TouchScreen")
      .On("touchScreen", &Tutorial_TouchScreen::touchScreen);
  r.Register<TutorialArrow>("TutorialArrow");
  r.Register<Tutorial_ToggleMainChara>("Tutorial_ToggleMainChara")
      .On("changeToggle", &Tutorial_ToggleMainChara::changeToggle);
  RegisterMenuBehaviours(r);
  RegisterAdsAndShareBehaviours(r);
  RegisterBackupBehaviours(r);
  r.Register<StartupNotice>("StartupNotice")
      .On("CopyPath", &StartupNotice::CopyPath);
  r.Register<ButtonHide>("ButtonHide")
      .On("OnClick", &ButtonHide::OnClick);
  // Gacha.
  r.Register<ButtonGacha>("ButtonGacha")
      .On("OnClick", &ButtonGacha::OnClick);
  r.Register<ButtonTicket>("ButtonTicket")
      .On("OnClick", &ButtonTicket::OnClick);
  r.Register<DialogGacha>("DialogGacha")
      .On("onButtonYes", &DialogGacha::onButtonYes)
      .On("onButtonYes10", &DialogGacha::onButtonYes10)
      .On("onButtonNo", &DialogGacha::onButtonNo);
  r.Register<ToggleFastGacha>("ToggleFastGacha")
      .On("changeToggle", &ToggleFastGacha::changeToggle);
  r.Register<InvisibleGachaTouch>("InvisibleGachaTouch")
      .On("finishGacha", &InvisibleGachaTouch::finishGacha)
      .On("finishGacha10", &InvisibleGachaTouch::finishGacha10);
  r.Register<GachaView>("GachaView");
  r.Register<TierMarks>("TierMarks");
  r.Register<FcltRowMarks>("FcltRowMarks");
  r.Register<ScrollIndicator>("ScrollIndicator");
  r.Register<ScorePopupMotion>("ScorePopupMotion");
  r.Register<AwaySummary>("AwaySummary");
  r.Register<DailyBackup>("DailyBackup");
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
  RegisterGachaAnimations(app);
  // Mix states: the play screen's, a menu's (music a little down) and the gacha's (music well down).
  engine::AudioMixer& mixer = app.audio().mixer;
  // The three output groups and the volume parameter that drives each.
  mixer.groupParam = {{"BGM", "BGMVol"}, {"SE", "SEVol"}, {"Gacha", "GachaVol"}};
  mixer.AddState("gameSoundShot", {});
  mixer.AddState("optionSoundShot", {{{"BGM", -6.f}}});
  mixer.AddState("gachaSoundShot", {{{"BGM", -14.f}}});
  for (const char* name : {"GameScene", "TutorialScene"})
    app.AddScene(name, [name = std::string(name)](engine::Scene& s) { return BuildFromAssets(s, name); });
}

namespace {

// Every resource path a scene file names, wherever it stands (pictures,
// toggle pictures, behaviour fields).
void CollectResources(const nlohmann::json& j, std::vector<std::string>& out) {
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    if (s.rfind("Images/", 0) == 0 || s.rfind("Sounds/", 0) == 0) out.push_back(s);
  } else if (j.is_array() || j.is_object()) {
    for (const auto& v : j) CollectResources(v, out);
  }
}

bool ResourceExists(const std::string& assetDir, const std::string& path) {
  const char* exts[] = {".svg", ".png", ".wav"};
  std::error_code ec;  // an unreadable folder is reported once by the caller, not thrown here
  for (const char* e : exts)
    if (std::filesystem::exists(std::filesystem::path(assetDir) / (path + e), ec)) return true;
  return false;
}

}  // namespace

std::vector<std::string> CheckScenes(const std::string& assetDir) {
  engine::App app;
  RegisterGame(app);
  std::vector<std::string> out;
  for (const auto& name : app.sceneNames()) {
    engine::LoadResult r = app.CheckScene(name);
    out.insert(out.end(), r.errors.begin(), r.errors.end());
  }
  for (const std::string_view file : assets::List()) {
    if (file.rfind("scenes/", 0) != 0) continue;
    const nlohmann::json doc = nlohmann::json::parse(*assets::Find(file), nullptr, false);
    std::vector<std::string> paths;
    CollectResources(doc, paths);
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    for (const auto& p : paths)
      if (!ResourceExists(assetDir, p)) out.push_back(std::string(file) + ": " + p + " has no file under " + assetDir);
  }
  return out;
}

}  // namespace orb
