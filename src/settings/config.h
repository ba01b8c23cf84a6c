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

  static void Handlers(engine::TypeRegistration<Config>& on);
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
  static void Handlers(engine::TypeRegistration<ButtonConfig>& on);
  void OnClick();

  engine::Node* gameManager = nullptr;
  engine::Node* canvasConfig = nullptr;
};

// Opens the privacy policy in the browser: the address the setting
// privacy_policy_url gives, or else the page that comes with the game
// (GameServices::ownPolicyPage). Then a box says what happened and shows the
// address with a button that copies it, so a player whose browser did not
// come up, or who has none, can still read it; with no address at all it
// says so. The box's objects are optional fields; without them the press
// only opens the browser.
class ButtonPolicy : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  static void Handlers(engine::TypeRegistration<ButtonPolicy>& on);
  void OnClick();
  // The box's buttons: the address to the clipboard; the box closed.
  void CopyAddress();
  void CloseAddress();

  static std::string MesOpening(Language lang);
  static std::string MesNotOpened(Language lang);
  static std::string MesNoAddress(Language lang);
  static std::string MesCopy(Language lang);
  static std::string MesCopied(Language lang);
  static std::string MesCopyFailed(Language lang);

  // The address last opened or shown ("" when there was none).
  const std::string& address() const { return address_; }

  engine::Node* addressBox = nullptr;
  engine::Node* textMessage = nullptr;
  engine::Node* addressFrame = nullptr;  // around textAddress
  engine::Node* textAddress = nullptr;
  engine::Node* buttonCopy = nullptr;
  engine::Node* textCopy = nullptr;

 private:
  std::string address_;
};

}  // namespace orb
