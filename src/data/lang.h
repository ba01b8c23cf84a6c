#pragma once
// Display language and the shared short texts. Every screen picks its text
// with SelectText (Japanese for jp, the simplified-Chinese text for cs and ct,
// English for everything else) and its two-version pictures with SelectImage.
// The current language itself is process-wide and lives in the App object as
// a LangState; operations here take it as an argument.
#include <string>

namespace orb {

namespace platform {
class PrefStore;
class Device;
}  // namespace platform

// ct has no texts of its own: it shows the simplified-Chinese ones.
enum class Language : int { en = 0, jp = 1, cs = 2, ct = 3 };

// The current language (CmnLang.language); jp until the play screen decides.
struct LangState {
  Language language = Language::jp;
};

// The BCP 47 tag of the texts shown in `lang`: "ja", "zh-Hans" or "en".
const char* LanguageTag(Language lang);

// The language rule. Values outside the enumeration get the English text.
std::string SelectText(Language lang, const std::string& en, const std::string& jp, const std::string& cs);

// The picture rule: the Japanese version for jp, the English one otherwise.
std::string SelectImage(Language lang, const std::string& en, const std::string& jp);

// True for the two Chinese languages, which share their texts.
inline bool IsChinese(Language lang) { return lang == Language::cs || lang == Language::ct; }

class CmnLang {
 public:
  // The player's choice in the settings; missing means "auto".
  static constexpr const char* KEY_LANG = "lang";
  static constexpr const char* VAL_LANG_AUTO = "auto";
  static constexpr const char* VAL_LANG_JP = "jp";
  static constexpr const char* VAL_LANG_EN = "en";
  static constexpr const char* VAL_LANG_CS = "cs";

  // Decides the language at play-screen start from "lang" and, on "auto",
  // the device's system language. Reads only.
  static Language JudgeLanguage(const platform::PrefStore& prefs, const platform::Device& device);
  // System locale ("ja_JP", "zh-Hant", "zh_CN.UTF-8", ...) to a language. A
  // Chinese locale that names neither script nor a region that implies one
  // gives English, like any language the game has no texts for.
  static Language LanguageOfLocale(const std::string& locale);

  // Shared texts. Trailing spaces are part of the texts: the screens append
  // a number right after them.
  static std::string MaxCount(Language lang);
  static std::string ProdTime(Language lang);
  static std::string Hour(Language lang);
  static std::string Min(Language lang);
  static std::string Sec(Language lang);
  static std::string Ticket1Per(Language lang);
  static std::string ToggleOrbOne1(Language lang);
  static std::string ToggleOrbOne2(Language lang);
  static std::string LevelOrder(Language lang);
  static std::string Standard(Language lang);
  static std::string ImgBtnOrderLevel(Language lang);
  static std::string ImgBtnStandard(Language lang);
};

}  // namespace orb
