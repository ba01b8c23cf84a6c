/*
 * Fills an App with the game's behaviours, animations, mixer states and scene builders, and checks
 * the scene files against all of it. A builder added by RegisterGame turns a scene name into an
 * embedded JSON file and lets the loader fetch the further files it needs from the same embedded
 * assets. CheckScenes runs the same registration on an App of its own, so it tests what the game
 * really uses. It then looks for embedded scene files that no scene read and for resource paths
 * with no file on disk.
 */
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

// Registers part of the types itself and the rest through three helpers, all into the same
// registry. A new behaviour needs a line in one of these places before a scene file can name it.
void RegisterBehaviours(engine::BehaviourRegistry& r) {
  r.Register<GameManager>("GameManager");
  r.Register<NetworkRetryNotice>("NetworkRetryNotice");
  r.Register<OrbManager>("OrbManager");
  r.Register<TextLocalizerBehaviour>("TextLocalizer");
  r.Register<ImgLocalizerBehaviour>("ImgLocalizer");
  // A label's "en"/"cs" texts and a picture's "en"/"cs" paths in the scene files.
  r.SetTextVariants({"TextLocalizer",
                     {{"en", "englishText"}, {"enSize", "englishFontSize"}, {"cs", "csText"}, {"csSize", "csFontSize"}}});
  // The "cs" picture goes under the field imgNameNul, which does not follow the pattern of
  // imgNameEn; keep the spelling as it stands.
  r.SetImageVariants({"ImgLocalizer", {{"en", "imgNameEn"}, {"cs", "imgNameNul"}}});
  r.Register<ButtonSkip>("ButtonSkip");
  r.Register<ButtonTutorial>("ButtonTutorial");
  r.Register<Tutorial_GameManager>("Tutorial_GameManager");
  r.Register<Tutorial_TouchScreen>("Tutorial_TouchScreen");
  r.Register<TutorialArrow>("TutorialArrow");
  r.Register<Tutorial_ToggleMainChara>("Tutorial_ToggleMainChara");
  RegisterMenuBehaviours(r);
  RegisterAdsAndShareBehaviours(r);
  RegisterBackupBehaviours(r);
  r.Register<StartupNotice>("StartupNotice");
  // No On is chained here because ButtonHide binds its click in its own static Handlers function.
  r.Register<ButtonHide>("ButtonHide");
  // Gacha.
  r.Register<ButtonGacha>("ButtonGacha");
  r.Register<ButtonTicket>("ButtonTicket");
  r.Register<DialogGacha>("DialogGacha");
  r.Register<ToggleFastGacha>("ToggleFastGacha");
  r.Register<InvisibleGachaTouch>("InvisibleGachaTouch");
  r.Register<GachaView>("GachaView");
  r.Register<TierMarks>("TierMarks");
  r.Register<FcltRowMarks>("FcltRowMarks");
  r.Register<ScrollIndicator>("ScrollIndicator");
  r.Register<ScorePopupMotion>("ScorePopupMotion");
  r.Register<AwaySummary>("AwaySummary");
  r.Register<DailyBackup>("DailyBackup");
}

// A scene file lists its template files and screens (assets/scenes/), all compiled into the binary.
engine::LoadResult BuildFromAssets(engine::Scene& scene, const std::string& name) {
  // For example, "GameScene" becomes "scenes/GameScene.json", the same form of name that
  // assets::List() gives.
  const std::string file = "scenes/" + name + ".json";
  auto text = assets::Find(file);
  // A missing file comes back as an error text in the LoadResult, the same way the loader's own
  // errors do, so CheckScenes can list both alike.
  if (!text) return engine::LoadResult{{file + ": missing"}};
  // The last argument is how the loader gets the other files a scene lists; they too come from the
  // embedded assets, not from disk.
  return engine::LoadSceneFromJson(scene, *text, file, [](const std::string& f) { return assets::Find(f); });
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
  // The play screen's state names no group at all, and the two below name only BGM, so no state
  // here sets a level for SE or Gacha.
  mixer.AddState("gameSoundShot", {});
  mixer.AddState("optionSoundShot", {{{"BGM", -6.f}}});
  mixer.AddState("gachaSoundShot", {{{"BGM", -14.f}}});
  // The order of this list matters: GameScene must come first to be scene number 0. Each builder
  // keeps its own std::string of the name, since it is called after the loop variable is gone.
  for (const char* name : {"GameScene", "TutorialScene"})
    app.AddScene(name, [name = std::string(name)](engine::Scene& s) { return BuildFromAssets(s, name); });
}

namespace {

// Every resource path a scene file names, wherever it stands (pictures,
// toggle pictures, behaviour fields).
void CollectResources(const nlohmann::json& j, std::vector<std::string>& out) {
  // Walks the document recursively. For an object the loop visits the values, not the keys, and
  // numbers, booleans and nulls are passed over. Duplicates are kept; the caller removes them.
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    // rfind with position 0 is a starts-with test: "Images/orb" is taken, "see Images/orb" is not.
    if (s.rfind("Images/", 0) == 0 || s.rfind("Sounds/", 0) == 0) out.push_back(s);
  } else if (j.is_array() || j.is_object()) {
    for (const auto& v : j) CollectResources(v, out);
  }
}

// Scene files name resources without an extension, so "Images/orb" is tried as "Images/orb.svg",
// then ".png", then ".wav", and the first file found is enough.
bool ResourceExists(const std::string& assetDir, const std::string& path) {
  const char* exts[] = {".svg", ".png", ".wav"};
  std::error_code ec;  // an unreadable folder is reported once by the caller, not thrown here
  for (const char* e : exts)
    if (std::filesystem::exists(std::filesystem::path(assetDir) / (path + e), ec)) return true;
  return false;
}

}  // namespace

// Works in two passes: the first checks each scene and notes which files it read, the second goes
// through the embedded scene files. An empty result means nothing was found broken.
std::vector<std::string> CheckScenes(const std::string& assetDir) {
  engine::App app;
  RegisterGame(app);
  std::vector<std::string> out;
  std::vector<std::string> read;
  for (const auto& name : app.sceneNames()) {
    engine::LoadResult r = app.CheckScene(name);
    out.insert(out.end(), r.errors.begin(), r.errors.end());
    // A template used by both scenes may stand here twice; that does no harm, as the list is only
    // searched for membership.
    read.insert(read.end(), r.files.begin(), r.files.end());
  }
  for (const std::string_view file : assets::List()) {
    if (file.rfind("scenes/", 0) != 0) continue;
    // A screen no scene lists would silently not be there.
    if (std::find(read.begin(), read.end(), file) == read.end())
      out.push_back(std::string(file) + ": no scene lists it");
    // With exceptions turned off, unreadable JSON gives a discarded value, which is neither
    // string, array nor object, so CollectResources finds no paths in it.
    const nlohmann::json doc = nlohmann::json::parse(*assets::Find(file), nullptr, false);
    std::vector<std::string> paths;
    CollectResources(doc, paths);
    // std::unique drops only equal neighbours, hence the sort. A missing picture named five times
    // in one file gives one message, but two files naming it give one each.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    for (const auto& p : paths)
      if (!ResourceExists(assetDir, p)) out.push_back(std::string(file) + ": " + p + " has no file under " + assetDir);
  }
  return out;
}

}  // namespace orb
