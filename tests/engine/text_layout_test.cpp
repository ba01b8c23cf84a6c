// Line breaking: where labels break in Japanese, Chinese and English, with a
// fixed-pitch measure (full-width characters one em, half-width half an em).
#include "engine/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_name.h"

namespace orb::engine {
namespace {

// Lays out short labels with BreakLines and compares the resulting lines with tables written by
// hand. Each table row reaches the parameterised test as a Case, and Lines turns the returned
// ranges back into strings. Widths are given in ems and multiplied by kEm just before the call, so
// an expected line can be checked by counting characters. Two separate tests cover text that
// cannot fit and the bytes that may vanish at a break.
constexpr float kEm = 20;

// A space is a quarter em, narrower than other half-width characters: "(ON recommended for" is 17
// * 10 + 2 * 5 = 180, or 9 em.
float FixedPitch(std::string_view s) {
  float w = 0;
  for (size_t i = 0; i < s.size();) {
    // NextCodePoint moves i past the character it reads; the loop has no other step.
    const char32_t c = NextCodePoint(s, i);
    // These code points lie above 0x1100, so without the exception they would measure a full em.
    const bool halfWidthKana = c >= 0xFF61 && c <= 0xFF9F;
    w += c == U' ' ? kEm / 4 : c >= 0x1100 && !halfWidthKana ? kEm : kEm / 2;
  }
  return w;
}

std::vector<std::string> Lines(const std::string& text, float widthEm, const char* lang, bool* split = nullptr) {
  const TextLayout r = BreakLines(text, widthEm * kEm, FixedPitch, {lang, kEm});
  std::vector<std::string> out;
  for (const TextLine& l : r.lines) out.push_back(text.substr(l.begin, l.end - l.begin));
  if (split) *split = r.splitWord;
  return out;
}

// `why` is both the failure message and the source of the test's name, so it must stay distinct
// within a table. A widthEm of 0 means no width limit.
struct Case {
  const char* lang;
  const char* why;
  std::string text;
  float widthEm;
  std::vector<std::string> lines;
};

class LineBreakTest : public ::testing::TestWithParam<Case> {};

TEST_P(LineBreakTest, BreaksWhereReadersExpect) {
  const Case& c = GetParam();
  // Starts as true so that the check below passes only if Lines has overwritten it.
  bool split = true;
  EXPECT_EQ(Lines(c.text, c.widthEm, c.lang, &split), c.lines) << c.why;
  EXPECT_FALSE(split) << c.why;
}

// The first label is 20 em. Filling 18 em would strand two kana, so 9 and 11 are expected.
const Case kJapanese[] = {
    {"ja", "balanced: no lone kana on the last line", "陰陽玉を取った時のアニメーションをなくす", 18,
     {"陰陽玉を取った時の", "アニメーションをなくす"}},
    {"ja", "the particle stays with its bracket, the verb stays whole", "開始時、陰陽玉(青,緑,紫)を１個にまとめる", 18,
     {"開始時、陰陽玉(青,緑,紫)を", "１個にまとめる"}},
    {"ja", "a katakana word stays whole", "ポイントを集める", 6, {"ポイントを", "集める"}},
    {"ja", "no line starts with a full stop", "ああああ。いい", 4, {"あああ", "あ。いい"}},
    {"ja", "no line starts with a small kana", "ちょっとまって", 3, {"ちょっ", "とまっ", "て"}},
    {"ja", "no line starts with the prolonged sound mark", "らーめん", 2, {"らー", "めん"}},
    {"ja", "no line ends with an opening bracket", "ここは「神社」です", 4, {"ここは", "「神社」", "です"}},
    {"ja", "no line starts with a full-width slash", "チケット１枚／", 6, {"チケット", "１枚／"}},
    {"ja", "Latin letters and digits stay one word", "レベルLv.100に到達", 5, {"レベル", "Lv.100", "に到達"}},
    {"ja", "newlines are kept", "通信エラー\nネットワークに接続してください", 20,
     {"通信エラー", "ネットワークに接続してください"}},
    {"ja", "half-width katakana: no line starts with ｰ or a voiced mark", "ｱｶｼｯｸﾚｺｰﾄﾞ", 4, {"ｱｶｼｯｸ", "ﾚｺｰﾄﾞ"}},
};
// In the first row 14 em would fit up to the closing bracket, yet the balanced break gives 7 and
// 11.
const Case kChinese[] = {
    {"zh", "an opening bracket starts the second line", "一开始将阴阳球（蓝、绿、紫）合二为一", 14,
     {"一开始将阴阳球", "（蓝、绿、紫）合二为一"}},
    {"zh", "no line starts with a closing bracket", "（低规格终端推荐开启）", 10, {"（低规格终端", "推荐开启）"}},
    {"zh", "the break comes after the comma", "收集阴阳球，用积分建设神社。", 10, {"收集阴阳球，", "用积分建设神社。"}},
    {"zh", "a number stays with its counter", "每天送1张票", 3, {"每天送", "1张票"}},
};
const Case kEnglish[] = {
    {"en", "breaks at spaces, lines balanced", "(ON recommended for low spec terminals)", 10,
     {"(ON recommended for", "low spec terminals)"}},
    {"en", "a hyphen may end a line", "Stone-lantern", 4, {"Stone-", "lantern"}},
    {"en", "numbers, signs and prices stay whole", "P:+10 and 1,000,000 points", 6,
     {"P:+10 and", "1,000,000", "points"}},
    {"en", "a minus sign and a fraction are not broken", "Lv.100, costs -3 or 1/2", 5,
     {"Lv.100,", "costs -3", "or 1/2"}},
    {"en", "without a width only newlines break", "one line only\nand a second", 0, {"one line only", "and a second"}},
};

std::string WhyName(const ::testing::TestParamInfo<Case>& i) { return orb::testing::CaseName(i.param.why); }

INSTANTIATE_TEST_SUITE_P(Japanese, LineBreakTest, ::testing::ValuesIn(kJapanese), WhyName);
INSTANTIATE_TEST_SUITE_P(Chinese, LineBreakTest, ::testing::ValuesIn(kChinese), WhyName);
INSTANTIATE_TEST_SUITE_P(English, LineBreakTest, ::testing::ValuesIn(kEnglish), WhyName);

TEST(LineBreakLastResortTest, AWordWiderThanTheLineIsSplitAndSaysSo) {
  bool split = false;
  // Twenty letters at half an em make 10 em, so each 5 em line takes ten.
  EXPECT_EQ(Lines("Supercalifragilistic", 5, "en", &split), (std::vector<std::string>{"Supercalif", "ragilistic"}));
  EXPECT_TRUE(split);
  // A single character wider than the line stays on its own line.
  EXPECT_EQ(Lines("神", 0.5f, "ja", &split), (std::vector<std::string>{"神"}));
}

TEST(LineBreakLastResortTest, NothingOfTheTextIsLost) {
  // Every byte but the spaces and newlines at the breaks is on some line, in order.
  for (const char* text : {"  leading spaces", "trailing spaces   ", "a  b   c", "\n\n", "", "x\xFF\xFEy 神社 ok"}) {
    const std::string t = text;
    const TextLayout r = BreakLines(t, 3 * kEm, FixedPitch, {"ja", kEm});
    // Holds for the empty string too; without a line the loop below would check nothing.
    ASSERT_FALSE(r.lines.empty()) << text;
    size_t at = 0;
    for (const TextLine& l : r.lines) {
      // A line beginning before the previous end would repeat text.
      ASSERT_LE(at, l.begin) << text;
      for (size_t k = at; k < l.begin; ++k) EXPECT_TRUE(t[k] == ' ' || t[k] == '\n') << text;
      at = l.end;
    }
    // The loop above stops at the last line's end, so trailing spaces are checked here.
    for (size_t k = at; k < t.size(); ++k) EXPECT_TRUE(t[k] == ' ' || t[k] == '\n') << text;
  }
}

}  // namespace
}  // namespace orb::engine
