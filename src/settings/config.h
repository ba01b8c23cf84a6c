#pragma once
// The settings panel "CanvasConfig" over the play screen: music and
// sound-effect volumes, the language, the two orb options, the version and
// the privacy-policy link. Every change is stored at once (a volume when its
// slider is let go, not at every step of the drag); a new language
// takes effect when the player leaves the panel, by reloading the play scene.
//
// The sliders give decibels and are used unchanged as the mixer's "BGMVol"
// and "SEVol" and as the stored "VOL_BGM" / "VOL_SE" (range in
// docs/settings_screen.md).
#include <string>
#include <vector>

#include "engine/behaviour.h"

namespace orb::engine {
class AudioMixer;
class Node;
}  // namespace orb::engine

namespace orb {

enum class Language : int;
enum class SaveKeeping : int;

class Config : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  // Fills the controls from the store, once per scene (the first showing).
  void Start() override;

  void SetBGM(float volume);
  void SetSE(float volume);
  // Sets "MasterVol" only; nothing is stored.
  void SetMaster(float volume);
  void ChangeLanguage();
  void ChangeToggleDisableOrbAnime();
  void ChangeToggleOrbOne();
  // Leaves the panel: reloads scene 0 when the stored language differs from
  // the one stored when the panel first started, else hides the panel.
  void ButtonRtn();

  // Values stored under "lang" by the entries of the language list, in order.
  static constexpr const char* kLanguageValues[4] = {"auto", "jp", "en", "cs"};
  // The list entry of a stored "lang" value (missing counts as "auto"); -1
  // for a value the list does not know.
  static int LanguageEntry(const std::string& stored, bool present);
  // The language list's labels in `lang`; empty in Japanese, where the list
  // keeps the labels it is laid out with.
  static std::vector<std::string> LanguageLabels(Language lang);
  // Says how long the saved game is kept where the browser decides that
  // (hidden on the desktop); again whenever the browser's answer changes.
  void ShowKeeping();
  // That line; "" for a game on the device's own disk.
  static std::string MesKeeping(SaveKeeping keeping, Language lang);

  engine::Node* gameManager = nullptr;
  engine::Node* canvasConfig = nullptr;
  engine::Node* textVersion = nullptr;
  engine::Node* dropdownLanguage = nullptr;
  engine::Node* toggleDisableOrbAnime = nullptr;
  engine::Node* toggleOrbOne = nullptr;
  engine::Node* textKeeping = nullptr;
  engine::AudioMixer* audioMixer = nullptr;
  std::string bfLanguage;

 private:
  engine::AudioMixer& Mixer();
};

// Shows the settings panel.
class ButtonConfig : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  void OnClick();

  engine::Node* gameManager = nullptr;
  engine::Node* canvasConfig = nullptr;
};

// Opens the privacy-policy page (a setting of the app) in the browser.
class ButtonPolicy : public engine::Behaviour {
 public:
  void OnClick();
};

}  // namespace orb
