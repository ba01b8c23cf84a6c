/*
 * Fills the settings panel's controls from the preference store and writes the player's changes
 * back to it. Start copies the stored values into sliders, dropdown and toggles with their change
 * handlers muted; later changes arrive through the methods registered in Handlers, which update
 * the store and, for the volumes, the audio mixer too. bfLanguage, taken in Start, is what
 * ButtonRtn compares with the stored language to choose between reloading the scene and hiding the
 * panel. The policy button is separate from all this: its OnClick settles address_, and
 * CopyAddress relies on that value.
 */
#include "settings/config.h"

#include <array>
#include <functional>
#include <utility>

#include "core/encodings.h"
#include "core/game_model.h"
#include "core/keys.h"
#include "core/services.h"
#include "data/lang.h"
#include "engine/app.h"
#include "engine/audio.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/scene_loader.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/settings.h"

namespace orb {

using engine::Node;

namespace {

// A null node is skipped, so callers can pass label fields without checking them first.
void SetText(engine::Node* n, const std::string& s) {
  if (n) n->Text().text = s;
}

// Language list labels when the game runs in English or Chinese; in Japanese
// the list keeps the labels it is laid out with.
constexpr std::array<const char*, 4> kLabelsEn = {"Automatic selection(Default)", "Japanese", "English",
                                                  "Chinese(Simplified)"};
// Both label arrays must keep the order of kLanguageValues, because the chosen index is what gets
// stored: entry 2 has to read "English" in either language, since choosing it stores "en".
constexpr std::array<const char*, 4> kLabelsCs = {"自动选择(Default)", "日语", "英语", "中文(简体字)"};

// Filling a control from the store must not run its handler: that would
// store the value again, and the SE slider would play its sound.
template <class Part, class F>
void Quietly(Part* part, F&& set) {
  // A missing part means that set() is not run at all, so set() may use the part without a check
  // of its own.
  if (!part) return;
  // The handler is held here while set() runs and put back afterwards, so a handler installed
  // inside set() would be overwritten.
  auto saved = std::move(part->onValueChanged);
  // A moved-from handler need not be empty (a std::function is left in an unspecified state), so
  // it is cleared explicitly before set() runs.
  part->onValueChanged = nullptr;
  set();
  part->onValueChanged = std::move(saved);
}

// A missing node or toggle counts as off; the animation handler then stores VAL_ON and the merging
// handler VAL_OFF.
bool ToggleOn(const Node* n) { return n && n->toggle && n->toggle->isOn; }

}  // namespace

std::vector<std::string> Config::LanguageLabels(Language lang) {
  if (lang == Language::jp) return {};
  // Japanese has already returned, so whatever is not Chinese gets the English labels.
  const auto& labels = IsChinese(lang) ? kLabelsCs : kLabelsEn;
  return {labels.begin(), labels.end()};
}

// The match is exact, including case: "en" gives 2, while "EN" gives -1. With `present` false the
// text is ignored and the result is 0, the entry for "auto".
int Config::LanguageEntry(const std::string& stored, bool present) {
  if (!present) return 0;
  for (int i = 0; i < 4; ++i)
    if (stored == kLanguageValues[i]) return i;
  return -1;
}

void Config::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasConfig", canvasConfig);
  f.Ref("textVersion", textVersion);
  f.Ref("dropdownLanguage", dropdownLanguage);
  f.Ref("toggleDisableOrbAnime", toggleDisableOrbAnime);
  f.Ref("toggleOrbOne", toggleOrbOne);
  f.Ref("textKeeping", textKeeping);
}

// Until Start has set audioMixer this falls back to the app's own mixer, so a volume handler that
// runs earlier still reaches it. Start stores the address of that same mixer.
engine::AudioMixer& Config::Mixer() { return audioMixer ? *audioMixer : app().audio().mixer; }

void Config::Start() {
  GameServices& sv = Services(app());
  const platform::PrefStore& prefs = *sv.prefs;
  const Language lang = app().Shared<LangState>().language;
  audioMixer = &app().audio().mixer;
  // Volumes, as the sliders show them.
  Node* panel = canvasConfig ? canvasConfig->FindDescendant("Panel") : nullptr;
  const std::pair<const char*, float> sliders[] = {
      {"SliderBGM", ReadVolumeDb(prefs, Prefs::KEY_VOL_BGM, Prefs::DEF_VOL_BGM)},
      {"SliderSE", ReadVolumeDb(prefs, Prefs::KEY_VOL_SE, Prefs::DEF_VOL_SE)},
  };
  // A slider missing from the panel is skipped without stopping the rest. The volumes read from
  // the store go to the sliders here, not to the mixer.
  for (const auto& [name, value] : sliders) {
    Node* s = panel ? panel->FindDescendant(name) : nullptr;
    if (!s || !s->slider) continue;
    // `value` is a structured binding, which a lambda could not portably capture by name before
    // C++20; hence the copy `v`.
    Quietly(s->slider.get(), [&, v = value] { engine::App::SetSlider(*s, v); });
    // A drag changes the value every frame; it is stored when the finger lets go.
    s->slider->onRelease = [this] { Services(app()).prefs->Flush(); };
  }
  // The language as it was when the panel first opened.
  const bool hasLang = prefs.HasKey(Prefs::KEY_LANG);
  // A store without a language is remembered as an empty string. If the player then picks the
  // automatic entry, "auto" is stored, which differs from "", and ButtonRtn reloads the scene.
  bfLanguage = hasLang ? prefs.GetString(Prefs::KEY_LANG, "") : std::string();
  if (dropdownLanguage && dropdownLanguage->dropdown) {
    engine::DropdownPart& d = *dropdownLanguage->dropdown;
    // Labels in the current language (the laid-out ones are Japanese).
    if (lang != Language::jp) d.options = LanguageLabels(lang);
    // Then the selection; a value the list does not know keeps the laid-out one.
    int entry = LanguageEntry(bfLanguage, hasLang);
    // For an unknown stored value such as "fr", LanguageEntry gives -1, and the dropdown's present
    // index is used instead. The stored value itself is left alone until the player chooses an
    // entry.
    if (entry < 0) entry = d.value;
    Quietly(&d, [&] { engine::App::SetDropdown(*dropdownLanguage, entry); });
  }
  // Orb merging: its two labels in the current language, then its stored state.
  if (toggleOrbOne) {
    if (Node* l1 = toggleOrbOne->FindDescendant("Label1")) l1->Text().text = CmnLang::ToggleOrbOne1(lang);
    if (Node* l2 = toggleOrbOne->FindDescendant("Label2")) l2->Text().text = CmnLang::ToggleOrbOne2(lang);
    const bool on = ReadSwitch(prefs, Prefs::KEY_ORB_ONE, Prefs::DEF_ORB_ONE, false, *sv.log);
    if (toggleOrbOne->toggle) Quietly(toggleOrbOne->toggle.get(), [&] { engine::App::SetToggle(*toggleOrbOne, on); });
  }
  // Orb animation: the toggle switches it off.
  if (toggleDisableOrbAnime && toggleDisableOrbAnime->toggle) {
    const bool anime = ReadSwitch(prefs, Prefs::KEY_ORB_ANIME, Prefs::DEF_ORB_ANIME, true, *sv.log);
    // The stored switch and the toggle are opposites: a stored "animation on" shows as a toggle
    // that is off. ChangeToggleDisableOrbAnime inverts again when it stores, so both places must
    // change together.
    Quietly(toggleDisableOrbAnime->toggle.get(), [&] { engine::App::SetToggle(*toggleDisableOrbAnime, !anime); });
  }
  // The version, as the device reports it.
  if (textVersion) textVersion->Text().text = "Ver." + sv.device->VersionText();
  ShowKeeping();
}

std::string Config::MesKeeping(SaveKeeping keeping, Language lang) {
  switch (keeping) {
    case SaveKeeping::Disk: return "";
    case SaveKeeping::NotSaved:
      return SelectText(lang, "Not being saved in this browser", "このブラウザには保存されていません", "未保存在此浏览器中");
    case SaveKeeping::MayBeCleared:
      return SelectText(lang, "The browser may clear it when space runs low", "空き容量が減るとブラウザが消すことがあります",
                        "空间不足时浏览器可能会清除");
    case SaveKeeping::Kept:
      return SelectText(lang, "The browser keeps it for good", "ブラウザが消さずに保持します", "浏览器会一直保留");
  }
  // Reached only for a value outside the four cases. The switch has no default, which lets the
  // compiler warn when a new SaveKeeping value is not handled.
  return "";
}

// Reads the keeping state and the language afresh on each call, so it can be called again after
// either changes. An empty text, as for SaveKeeping::Disk, hides the line, and a later non-empty
// one brings it back.
void Config::ShowKeeping() {
  if (!textKeeping) return;
  const std::string text = MesKeeping(Services(app()).keeping, app().Shared<LangState>().language);
  textKeeping->Text().text = text;
  textKeeping->SetActive(!text.empty());
}

void Config::Handlers(engine::TypeRegistration<Config>& on) {
  on.On("SetBGM", &Config::SetBGM)
      .On("SetSE", &Config::SetSE)
      .On("SetMaster", &Config::SetMaster)
      .On("ChangeLanguage", &Config::ChangeLanguage)
      .On("ChangeToggleDisableOrbAnime", &Config::ChangeToggleDisableOrbAnime)
      .On("ChangeToggleOrbOne", &Config::ChangeToggleOrbOne)
      .On("ButtonRtn", &Config::ButtonRtn);
}

// During a drag this runs for each step, so it sets the value in the store without flushing. The
// flush comes from the slider's onRelease, set in Start; a caller other than the slider has to
// flush for itself.
void Config::SetBGM(float volume) {
  platform::PrefStore& prefs = *Services(app()).prefs;
  Mixer().SetFloat("BGMVol", volume);
  prefs.SetFloat(Prefs::KEY_VOL_BGM, volume);
}

void Config::SetSE(float volume) {
  platform::PrefStore& prefs = *Services(app()).prefs;
  // The mixer is set before the sample sound below is started, so that the sample begins at the
  // new level.
  Mixer().SetFloat("SEVol", volume);
  prefs.SetFloat(Prefs::KEY_VOL_SE, volume);
  // The blue-orb sound at the new level, so the player hears what was chosen.
  PlayController* c = FindPlayController(gameManager);
  // Without a play controller or a sound source the sample is skipped; the volume has been stored
  // by then.
  if (engine::AudioSource* se = c ? c->SourceSE() : nullptr) se->PlayOneShot(c->OrbSound(ORB_KIND::BLUE));
}

void Config::SetMaster(float volume) { Mixer().SetFloat("MasterVol", volume); }

void Config::ChangeLanguage() {
  if (!dropdownLanguage || !dropdownLanguage->dropdown) return;
  const int v = dropdownLanguage->dropdown->value;
  // Guards the index into kLanguageValues, which has four entries. A selection outside 0 to 3
  // leaves the stored language as it was.
  if (v < 0 || v >= 4) return;
  platform::PrefStore& prefs = *Services(app()).prefs;
  prefs.SetString(Prefs::KEY_LANG, kLanguageValues[v]);
  prefs.Flush();
}

void Config::ChangeToggleDisableOrbAnime() {
  platform::PrefStore& prefs = *Services(app()).prefs;
  // Inverted on purpose: the toggle says "disable", the key says whether the animation runs, so a
  // toggle that is on stores VAL_OFF.
  prefs.SetString(Prefs::KEY_ORB_ANIME, ToggleOn(toggleDisableOrbAnime) ? Prefs::VAL_OFF : Prefs::VAL_ON);
  prefs.Flush();
}

void Config::ChangeToggleOrbOne() {
  platform::PrefStore& prefs = *Services(app()).prefs;
  prefs.SetString(Prefs::KEY_ORB_ONE, ToggleOn(toggleOrbOne) ? Prefs::VAL_ON : Prefs::VAL_OFF);
  prefs.Flush();
}

void Config::ButtonRtn() {
  GameServices& sv = Services(app());
  sv.log->Info("Config Return Button click!");
  const platform::PrefStore& prefs = *sv.prefs;
  // Only the final choice counts: with "en" at the start, picking Japanese and then English again
  // leaves "en" stored, and the panel just closes. A store with no language key also just closes
  // it.
  if (prefs.HasKey(Prefs::KEY_LANG) && prefs.GetString(Prefs::KEY_LANG, "") != bfLanguage) {
    // The play screen decides the language again as it starts, and every
    // screen is rebuilt in it.
    app().LoadScene(0);
    return;
  }
  if (canvasConfig) canvasConfig->SetActive(false);
}

void ButtonConfig::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasConfig", canvasConfig);
}

void ButtonConfig::Handlers(engine::TypeRegistration<ButtonConfig>& on) {
  on.On("OnClick", &ButtonConfig::OnClick);
}

void ButtonConfig::OnClick() {
  Services(app()).log->Info("Config Button click!");
  if (canvasConfig) canvasConfig->SetActive(true);
}

void ButtonPolicy::Configure(engine::Fields& f) {
  // Each of these fields may stay null, so the methods below test them, directly or through
  // SetText, before use.
  f.Ref("addressBox", addressBox, false);
  f.Ref("textMessage", textMessage, false);
  f.Ref("addressFrame", addressFrame, false);
  f.Ref("textAddress", textAddress, false);
  f.Ref("buttonCopy", buttonCopy, false);
  f.Ref("textCopy", textCopy, false);
}

void ButtonPolicy::Handlers(engine::TypeRegistration<ButtonPolicy>& on) {
  on.On("OnClick", &ButtonPolicy::OnClick).On("CopyAddress", &ButtonPolicy::CopyAddress).On("CloseAddress",
                                                                                             &ButtonPolicy::CloseAddress);
}

std::string ButtonPolicy::MesOpening(Language lang) {
  return SelectText(lang, "The privacy policy is opening in your browser. If it does not appear, this is its address:",
                    "プライバシーポリシーをブラウザで開いています。表示されないときは、次のアドレスで読めます：",
                    "正在浏览器中打开隐私政策。如果没有显示，可以通过以下地址阅读：");
}

std::string ButtonPolicy::MesNotOpened(Language lang) {
  return SelectText(lang, "The privacy policy could not be opened in a browser. You can read it at this address:",
                    "プライバシーポリシーをブラウザで開けませんでした。次のアドレスで読めます：",
                    "无法在浏览器中打开隐私政策。可以通过以下地址阅读：");
}

std::string ButtonPolicy::MesNoAddress(Language lang) {
  return SelectText(lang, "This copy of the game has no address for its privacy policy (setting privacy_policy_url).",
                    "このゲームにはプライバシーポリシーのアドレスが設定されていません（設定 privacy_policy_url）。",
                    "此游戏没有设置隐私政策的地址（设置 privacy_policy_url）。");
}

std::string ButtonPolicy::MesCopy(Language lang) { return SelectText(lang, "Copy address", "アドレスをコピー", "复制地址"); }

std::string ButtonPolicy::MesCopied(Language lang) { return SelectText(lang, "Copied", "コピーしました", "已复制"); }

std::string ButtonPolicy::MesCopyFailed(Language lang) {
  return SelectText(lang, "Could not copy", "コピーできません", "无法复制");
}

void ButtonPolicy::OnClick() {
  GameServices& sv = Services(app());
  const Language lang = app().Shared<LangState>().language;
  const std::string set = sv.settings ? sv.settings->PrivacyPolicyUrl() : std::string();
  // Replaced on every press, also by an empty string, so CopyAddress cannot copy an address left
  // from an earlier press. Missing settings count as an empty address and lead to the game's own
  // page.
  address_ = set.empty() ? sv.ownPolicyPage : set;
  std::string message;
  if (address_.empty()) {
    sv.log->Warn("Privacy policy: no address is set (setting privacy_policy_url) and the game's own page is missing");
    message = MesNoAddress(lang);
  } else if (sv.device->OpenUrl(address_)) {
    sv.log->Info("Privacy policy: " + address_);
    message = MesOpening(lang);
  } else {
    sv.log->Warn("Privacy policy: the browser could not open " + address_);
    message = MesNotOpened(lang);
  }
  SetText(textMessage, message);
  SetText(textAddress, address_);
  // Set both ways, not just hidden, because an earlier press may have left the frame and the
  // button in the other state.
  if (addressFrame) addressFrame->SetActive(!address_.empty());
  if (buttonCopy) buttonCopy->SetActive(!address_.empty());
  // The caption is put back on each press, as CopyAddress may have left its result there.
  SetText(textCopy, MesCopy(lang));
  if (addressBox) addressBox->SetActive(true);
}

void ButtonPolicy::CopyAddress() {
  if (address_.empty()) return;
  const Language lang = app().Shared<LangState>().language;
  const bool copied = Services(app()).device->CopyToClipboard(address_);
  // The button's own caption reports the result and keeps it until OnClick runs again.
  SetText(textCopy, copied ? MesCopied(lang) : MesCopyFailed(lang));
}

void ButtonPolicy::CloseAddress() {
  if (addressBox) addressBox->SetActive(false);
}

}  // namespace orb
