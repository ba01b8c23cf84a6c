/*
 * Turns the stored language choice or the device locale into a Language and, from that, picks one
 * of three texts or one of two pictures. JudgeLanguage reads the setting first and goes to
 * LanguageOfLocale only when it is "auto". The shared texts go through SelectText and the button
 * pictures through SelectImage, so the fallback to English sits in those two functions. Nothing
 * here keeps state: the language is passed in with each call.
 */
#include "data/lang.h"

#include <cctype>
#include <vector>

#include "platform/device.h"
#include "platform/prefs.h"

namespace orb {

const char* LanguageTag(Language lang) {
  // The language rule: values outside the enumeration are English.
  if (lang == Language::jp) return "ja";
  if (IsChinese(lang)) return "zh-Hans";
  return "en";
}

std::string SelectText(Language lang, const std::string& en, const std::string& jp, const std::string& cs) {
  switch (lang) {
    case Language::jp:
      return jp;
    case Language::cs:
    case Language::ct:
      return cs;
    default:
      return en;
  }
}

std::string SelectImage(Language lang, const std::string& en, const std::string& jp) {
  return lang == Language::jp ? jp : en;
}

Language CmnLang::JudgeLanguage(const platform::PrefStore& prefs, const platform::Device& device) {
  const std::string choice = prefs.GetString(KEY_LANG, VAL_LANG_AUTO);
  if (choice == VAL_LANG_AUTO) return LanguageOfLocale(device.SystemLocale());
  if (choice == VAL_LANG_JP) return Language::jp;
  // The settings offer one Chinese; it is stored as "cs" and shown as ct,
  // which picks the same texts.
  if (choice == VAL_LANG_CS) return Language::ct;
  // "en" has no test of its own: it ends here together with any stored value that is not known.
  return Language::en;
}

namespace {

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // non-ASCII bytes are where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

Language CmnLang::LanguageOfLocale(const std::string& locale) {
  // Drop the encoding and modifier ("zh_CN.UTF-8@pinyin"), then split the
  // subtags; platforms use both '_' and '-'.
  std::string core = locale.substr(0, locale.find_first_of(".@"));
  std::vector<std::string> tags;
  std::string cur;
  // For "zh_CN.UTF-8" core is "zh_CN", and the tags come out as "zh" and "cn".
  for (char c : core) {
    if (c == '_' || c == '-') {
      tags.push_back(Lower(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last subtag has no separator after it. This push also runs for an empty locale, so tags[0]
  // exists below and an empty string gives English.
  tags.push_back(Lower(cur));

  if (tags[0] == "ja") return Language::jp;
  if (tags[0] != "zh") return Language::en;
  // The script, when given, decides over the region ("zh-Hant-CN" is
  // traditional).
  for (size_t i = 1; i < tags.size(); ++i) {
    if (tags[i] == "hans") return Language::cs;
    if (tags[i] == "hant") return Language::ct;
  }
  // The region counts only when no script was found: "zh-TW" gives ct here, while "zh-Hans-HK" has
  // already returned cs.
  for (size_t i = 1; i < tags.size(); ++i) {
    if (tags[i] == "cn" || tags[i] == "sg") return Language::cs;
    if (tags[i] == "tw" || tags[i] == "hk" || tags[i] == "mo") return Language::ct;
  }
  return Language::en;
}

std::string CmnLang::MaxCount(Language lang) {
  return SelectText(lang, "Max count  ", "最大数\u3000 ", "最大数量");
}
std::string CmnLang::ProdTime(Language lang) { return SelectText(lang, "Prod. time ", "生産時間 ", "生产时间 "); }
std::string CmnLang::Hour(Language lang) { return SelectText(lang, "h", "時間", "小时"); }
std::string CmnLang::Min(Language lang) { return SelectText(lang, "min", "分", "分"); }
std::string CmnLang::Sec(Language lang) { return SelectText(lang, "sec", "秒", "秒"); }
std::string CmnLang::Ticket1Per(Language lang) { return SelectText(lang, "1 ticket / ", "チケット１枚／", "1张票 / "); }
std::string CmnLang::ToggleOrbOne1(Language lang) {
  return SelectText(lang, "Combine Yin Yang balls (B, G, P) into one", "開始時、陰陽玉(青,緑,紫)を１個にまとめる",
                    "一开始将阴阳球（蓝、绿、紫）合二为一");
}
std::string CmnLang::ToggleOrbOne2(Language lang) {
  return SelectText(lang, "(ON recommended for low spec terminals)", "（低スペック端末はON推奨）",
                    "（低规格终端推荐开启）");
}
std::string CmnLang::LevelOrder(Language lang) { return SelectText(lang, "Level order", "レベル順", "等级顺序"); }
std::string CmnLang::Standard(Language lang) { return SelectText(lang, "Standard", "標準", "标准"); }
std::string CmnLang::ImgBtnOrderLevel(Language lang) {
  return SelectImage(lang, "Images/btn_order_level_en", "Images/btn_order_level");
}
std::string CmnLang::ImgBtnStandard(Language lang) {
  return SelectImage(lang, "Images/btn_order_standard_en", "Images/btn_order_standard");
}

}  // namespace orb
