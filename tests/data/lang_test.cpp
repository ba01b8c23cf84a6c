/*
 * Pins down how the game's language is chosen and what that choice changes. Tables of cases first
 * derive a Language from the stored "lang" value and the device's locale; the later tests then
 * feed each Language to the text and picture selectors and to the localizers. cs and ct are told
 * apart when the language is judged, but from there on they are expected to get the same texts and
 * pictures. The judging cases build their own prefs and device in memory, so their order does not
 * matter.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "data/lang.h"
#include "data/localizer.h"
#include "platform/device.h"
#include "platform/prefs.h"
#include "support/case_name.h"

namespace orb {
namespace {

struct JudgeCase {
  std::optional<std::string> stored;  // "lang"; nullopt = key missing
  std::string locale;
  Language want;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// JudgeCase; without it a failing case would print as raw bytes.
void PrintTo(const JudgeCase& c, std::ostream* os) {
  *os << "lang=" << (c.stored ? "\"" + *c.stored + "\"" : "missing") << " locale=\"" << c.locale << "\"";
}

class JudgeLanguageTest : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeLanguageTest, DecidesFromChoiceThenDevice) {
  const JudgeCase& c = GetParam();
  platform::MemoryPrefs prefs;
  // nullopt stores nothing, while "" is written as a value: the first leaves the decision to the
  // device, the second must read as English.
  if (c.stored) prefs.SetString("lang", *c.stored);
  platform::FixedDevice device;
  device.locale = c.locale;
  EXPECT_EQ(CmnLang::JudgeLanguage(prefs, device), c.want);
  // Deciding never rewrites the choice.
  EXPECT_EQ(prefs.HasKey("lang"), c.stored.has_value());
  // HasKey alone would miss a value overwritten in place, so the text is compared too.
  if (c.stored) {
    EXPECT_EQ(prefs.GetString("lang", ""), *c.stored);
  }
}

// "auto" acts like a missing key and leaves the decision to the locale. The stored codes do not
// match the enum's names: "cs" gives Language::ct, while "ct" is unknown and gives English. Case
// matters, as "JP" on a ja_JP device shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, JudgeLanguageTest,
    ::testing::Values(JudgeCase{std::nullopt, "ja_JP", Language::jp}, JudgeCase{std::nullopt, "ja", Language::jp},
                      JudgeCase{std::nullopt, "zh_TW", Language::ct}, JudgeCase{std::nullopt, "zh-Hans", Language::cs},
                      JudgeCase{std::nullopt, "zh", Language::en}, JudgeCase{std::nullopt, "en_US", Language::en},
                      JudgeCase{"auto", "fr_FR", Language::en}, JudgeCase{"auto", "ja_JP", Language::jp},
                      JudgeCase{"auto", "zh_CN", Language::cs},
                      // An explicit choice wins over the device.
                      JudgeCase{"cs", "ja_JP", Language::ct}, JudgeCase{"jp", "en_US", Language::jp},
                      JudgeCase{"en", "ja_JP", Language::en},
                      // Unknown stored values read as English.
                      JudgeCase{"ct", "ja_JP", Language::en}, JudgeCase{"JP", "ja_JP", Language::en},
                      JudgeCase{"", "ja_JP", Language::en}),
    [](const ::testing::TestParamInfo<JudgeCase>& i) {
      const std::optional<std::string>& s = i.param.stored;
      // Test names must be unique within a suite and one locale occurs with several stored values,
      // so the name joins both.
      return testing::CaseName((!s ? "missing" : s->empty() ? "empty" : *s) + " " + i.param.locale);
    });

struct LocaleCase {
  std::string locale;
  Language want;
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << "\"" << c.locale << "\""; }

class LocaleTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleTest, MapsSystemLocale) { EXPECT_EQ(CmnLang::LanguageOfLocale(GetParam().locale), GetParam().want); }

// For Chinese a script tag beats the region: zh-Hans-HK gives cs although zh_HK gives ct, and
// zh-Hant-CN gives ct although zh_CN gives cs. Without a script or a known region, as in zh or
// zh_US, the result is English. jav_ID guards against comparing just the first two letters, which
// would take it for Japanese.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleTest,
    ::testing::Values(LocaleCase{"ja", Language::jp}, LocaleCase{"ja_JP", Language::jp},
                      LocaleCase{"ja-JP", Language::jp}, LocaleCase{"ja_JP.UTF-8", Language::jp},
                      LocaleCase{"zh_CN", Language::cs}, LocaleCase{"zh_SG", Language::cs},
                      LocaleCase{"zh-Hans", Language::cs}, LocaleCase{"zh_CN.UTF-8", Language::cs},
                      LocaleCase{"zh-Hans-HK", Language::cs}, LocaleCase{"zh_TW", Language::ct},
                      LocaleCase{"zh_HK", Language::ct}, LocaleCase{"zh_MO", Language::ct},
                      LocaleCase{"zh-Hant", Language::ct}, LocaleCase{"zh-Hant-CN", Language::ct},
                      LocaleCase{"zh", Language::en}, LocaleCase{"zh_US", Language::en},
                      LocaleCase{"en_US", Language::en}, LocaleCase{"fr_FR", Language::en},
                      LocaleCase{"C", Language::en}, LocaleCase{"", Language::en},
                      LocaleCase{"jav_ID", Language::en}),
    [](const ::testing::TestParamInfo<LocaleCase>& i) { return testing::CaseName(i.param.locale); });

TEST(LanguageRule, PicksTextAndPicture) {
  EXPECT_EQ(SelectText(Language::en, "e", "j", "c"), "e");
  EXPECT_EQ(SelectText(Language::jp, "e", "j", "c"), "j");
  EXPECT_EQ(SelectText(Language::cs, "e", "j", "c"), "c");
  EXPECT_EQ(SelectText(Language::ct, "e", "j", "c"), "c");
  // 7 matches no enumerator; such a value must still yield the English text.
  EXPECT_EQ(SelectText(static_cast<Language>(7), "e", "j", "c"), "e");
  EXPECT_EQ(SelectImage(Language::jp, "en", "jp"), "jp");
  for (Language l : {Language::en, Language::cs, Language::ct}) EXPECT_EQ(SelectImage(l, "en", "jp"), "en");
  EXPECT_EQ(LangState{}.language, Language::jp);
}

// There is no ct column because ct is checked against cs. The plain function pointer lets one loop
// call every text.
struct TextCase {
  std::string (*get)(Language);
  const char* name;
  std::string en, jp, cs;
};

TEST(SharedTexts, ExactInEveryLanguage) {
  const TextCase cases[] = {
      {CmnLang::MaxCount, "MaxCount", "Max count  ", "最大数\u3000 ", "最大数量"},
      {CmnLang::ProdTime, "ProdTime", "Prod. time ", "生産時間 ", "生产时间 "},
      {CmnLang::Hour, "Hour", "h", "時間", "小时"},
      {CmnLang::Min, "Min", "min", "分", "分"},
      {CmnLang::Sec, "Sec", "sec", "秒", "秒"},
      {CmnLang::Ticket1Per, "Ticket1Per", "1 ticket / ", "チケット１枚／", "1张票 / "},
      {CmnLang::ToggleOrbOne1, "ToggleOrbOne1", "Combine Yin Yang balls (B, G, P) into one",
       "開始時、陰陽玉(青,緑,紫)を１個にまとめる", "一开始将阴阳球（蓝、绿、紫）合二为一"},
      {CmnLang::ToggleOrbOne2, "ToggleOrbOne2", "(ON recommended for low spec terminals)",
       "（低スペック端末はON推奨）", "（低规格终端推荐开启）"},
      {CmnLang::LevelOrder, "LevelOrder", "Level order", "レベル順", "等级顺序"},
      {CmnLang::Standard, "Standard", "Standard", "標準", "标准"},
      {CmnLang::ImgBtnOrderLevel, "ImgBtnOrderLevel", "Images/btn_order_level_en", "Images/btn_order_level",
       "Images/btn_order_level_en"},
      {CmnLang::ImgBtnStandard, "ImgBtnStandard", "Images/btn_order_standard_en", "Images/btn_order_standard",
       "Images/btn_order_standard_en"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.get(Language::en), c.en);
    EXPECT_EQ(c.get(Language::jp), c.jp);
    EXPECT_EQ(c.get(Language::cs), c.cs);
    EXPECT_EQ(c.get(Language::ct), c.cs);
  }
  // The Japanese capacity label ends in U+3000 then an ASCII space.
  const std::string jp = CmnLang::MaxCount(Language::jp);
  // size() is unsigned, so on a shorter string size() - 4 would wrap and substr would throw. The
  // four bytes are the three of U+3000 in UTF-8 plus the space.
  ASSERT_GE(jp.size(), 4u);
  EXPECT_EQ(jp.substr(jp.size() - 4), "\xE3\x80\x80 ");
}

struct TextLocalizerCase {
  const char* name;
  TextLocalizer loc;
  Language lang;
  LocalizedText want;
};

TEST(TextLocalizer, ReplacesOnlyWhatIsTranslated) {
  // The arguments are the English text and its size, then the Chinese text and its size. A size
  // whose own text is empty must be ignored: enOnly in cs gives "Hello" at 18, not 30, and none
  // keeps the original 32.
  const TextLocalizer full{"Hello", 20, "你好", 24};
  const TextLocalizer noSizes{"Hello", 0, "你好", 0};
  const TextLocalizer enOnly{"Hello", 18, "", 30};
  const TextLocalizer none{"", 18, "", 30};
  const TextLocalizerCase cases[] = {
      {"jp keeps layout", full, Language::jp, {"こんにちは", 32}},
      {"en", full, Language::en, {"Hello", 20}},
      {"cs", full, Language::cs, {"你好", 24}},
      {"ct like cs", full, Language::ct, {"你好", 24}},
      {"size 0 keeps size", noSizes, Language::en, {"Hello", 32}},
      {"cs size 0 keeps size", noSizes, Language::cs, {"你好", 32}},
      {"cs without csText falls back to English", enOnly, Language::cs, {"Hello", 18}},
      {"no English keeps Japanese", none, Language::en, {"こんにちは", 32}},
      {"no translation at all in cs", none, Language::ct, {"こんにちは", 32}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.loc.Apply(c.lang, "こんにちは", 32), c.want);
  }
}

TEST(ImgLocalizer, ChoosesPicture) {
  const ImgLocalizer both{"Images/title_en", "Images/title_cs"};
  const ImgLocalizer enOnly{"Images/title_en", ""};
  // Japanese yields nullopt even when both pictures are set, which is distinct from an empty path.
  EXPECT_EQ(both.Apply(Language::jp), std::nullopt);
  EXPECT_EQ(both.Apply(Language::en), "Images/title_en");
  EXPECT_EQ(both.Apply(Language::cs), "Images/title_cs");
  EXPECT_EQ(both.Apply(Language::ct), "Images/title_cs");
  EXPECT_EQ(enOnly.Apply(Language::cs), "Images/title_en");
  EXPECT_EQ(enOnly.Apply(Language::jp), std::nullopt);
}

}  // namespace
}  // namespace orb
