// The guide's lines built into the game, and the reader that holds a lines
// file to its shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "data/tutorial_lines.h"

namespace orb {
namespace {

// True for the steps that have no line: the marker rows and the one silent row. Both the check of
// the built-in table and the generated file below rely on it, so they agree on which cells must be
// empty.
bool Silent(int no) {
  return no == CmnTutorial::kSilentRow || std::find(std::begin(CmnTutorial::kMarkerRows),
                                                    std::end(CmnTutorial::kMarkerRows), no) != std::end(CmnTutorial::kMarkerRows);
}

TEST(TutorialLines, TheBuiltInTableHasALineForEveryStepThatSpeaks) {
  // The streamed front() is evaluated only when the check fails, which is when the list has an
  // element.
  EXPECT_TRUE(CmnTutorial::ContentProblems().empty()) << CmnTutorial::ContentProblems().front();
  const DataTable& t = CmnTutorial::tableMes();
  EXPECT_EQ(t.name(), "TableMes");
  EXPECT_EQ(t.columns(), (std::vector<std::string>{"No", "Japanese", "English", "ChineseSimplified"}));
  // This has to be an ASSERT, since the loop below reads rows 0 to 75 by index.
  ASSERT_EQ(t.rowCount(), 76u);
  int silent = 0;
  for (int no = 0; no < 76; ++no) {
    EXPECT_EQ(t.Cell(static_cast<size_t>(no), "No"), std::to_string(no));
    for (const char* col : {"Japanese", "English", "ChineseSimplified"}) {
      const std::string& text = t.Cell(static_cast<size_t>(no), col);
      // Works in both directions: a speaking step needs text in each of the three languages, and a
      // silent one must have none in any of them.
      EXPECT_EQ(text.empty(), Silent(no)) << "row " << no << " " << col;
      // The lines file separates cells by tabs and rows by newlines, so such a character inside a
      // text would break its row apart.
      EXPECT_EQ(text.find_first_of("\t\r\n"), std::string::npos) << "row " << no << " " << col;
    }
    silent += Silent(no);
  }
  // 15 silent rows leave 76 - 15 = 61 steps that speak. Adding or removing a marker row changes
  // this number.
  EXPECT_EQ(silent, 15);
}

TEST(TutorialLines, TheFixedLinesReadExactly) {
  struct Fixed {
    int no;
    const char* ja;
    const char* en;
    const char* cs;
  } rows[] = {
      {6, "まず、今ある100ポイントで施設をレベルアップしてみるわよ",
       "First, let's upgrade the facility with the existing 100 points.", "首先，让我们用现有的100点升级设施。"},
      {14, "陰陽玉は青・緑・紫・赤・銀・金の６種類があって",
       "There are 6 types of Yin Yang balls: blue, green, purple, red, silver, and gold.",
       "阴阳球有6种类型：蓝色，绿色，紫色，红色，银色和金色。"},
      {23, "本当は青い陰陽玉は3秒に1個出てくるんだけど", "Actually, one blue Yin Yang ball comes out every 3 seconds,",
       "实际上，每3秒就会有一个蓝色的阴阳球出来，"},
      {35, "チケットは最初は100ポイントで買えるけど、買うごとにどんどん値段が上がっていくの",
       "You can buy a ticket for 100 points at first, but the price goes up steadily with each purchase.",
       "您一开始可以购买100点的门票，但是每次购买价格都会稳定上涨。"},
      {36, "でも、安心して。日付が変わると値段はまた元に戻るから、毎日買いに来てみてね",
       "But rest assured. If the date changes, the price will return to the original price, so please come and buy "
       "it every day.",
       "但是请放心。如果日期更改，价格将恢复为原始价格，因此请每天购买。"},
      {71, "愛情メーターが上がると、タップしたときにもらえるポイントが倍になることがあるかもね",
       "If the affection meter goes up, you may get double the points you get when you tap.",
       "如果情意表升高，则点击时可能会获得两倍的积分。"},
  };
  const DataTable& t = CmnTutorial::tableMes();
  for (const Fixed& f : rows) {
    EXPECT_EQ(CmnTutorial::GetMes(t, f.no, Language::jp), f.ja) << f.no;
    EXPECT_EQ(CmnTutorial::GetMes(t, f.no, Language::en), f.en) << f.no;
    EXPECT_EQ(CmnTutorial::GetMes(t, f.no, Language::cs), f.cs) << f.no;
  }
  // Rows run from 0 to 75. A number outside them, on either side, gives an empty string instead of
  // an error.
  EXPECT_EQ(CmnTutorial::GetMes(t, 76, Language::en), "") << "no row past the last step";
  EXPECT_EQ(CmnTutorial::GetMes(t, -1, Language::jp), "");
}

// A sound lines file: "x" in every language wherever a step speaks.
std::string File(int rows = 76) {
  std::string s = "No\tJapanese\tEnglish\tChineseSimplified\n";
  for (int no = 0; no < rows; ++no) {
    const char* text = Silent(no) ? "" : "x";
    s += std::to_string(no) + "\t" + text + "\t" + text + "\t" + text + "\n";
  }
  return s;
}

// Changes the first match only. If the pattern is absent the text comes back unchanged, and a case
// expecting a report then fails because the sound file yields no problems.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

TEST(TutorialLines, TheReaderNamesWhatIsWrongWithAFile) {
  struct Case {
    std::string text;
    const char* report;
  } cases[] = {
      {File(), nullptr},
      {Replace(File(), "No\tJapanese", "No\tJapan"), "tutorial_lines.tsv:1: the header"},
      {Replace(File(), "\n3\tx", "\n4\tx"), "tutorial_lines.tsv:5: row 3 is numbered \"4\""},
      {Replace(File(), "\n8\t\t\t", "\n8\tx\t\t"), "tutorial_lines.tsv:10: step 8 waits for the player; its Japanese text"},
      {Replace(File(), "\n62\t\t\t", "\n62\t\t\tx"), "step 62 waits for the player; its ChineseSimplified text"},
      {Replace(File(), "\n5\tx\tx\tx", "\n5\tx\t\tx"), "tutorial_lines.tsv:7: step 5 has no English text"},
      {Replace(File(), "\n5\tx\tx\tx", "\n5\tx\tx"), "tutorial_lines.tsv:7: want 4 cells, found 3"},
      {File(75), "75 rows, want 76"},
      {"", "tutorial_lines.tsv:1: missing"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> problems;
    const DataTable t = ReadTutorialLines(c.text, problems);
    // A null report marks the undamaged file, which must load without problems and with its full
    // 76 rows.
    if (!c.report) {
      EXPECT_TRUE(problems.empty()) << problems.front();
      EXPECT_EQ(t.rowCount(), 76u);
      continue;
    }
    // Stops the test here if nothing was reported, because front() on an empty vector is
    // undefined.
    ASSERT_FALSE(problems.empty()) << c.report;
    // Only the first problem is compared, and as a substring, so further reports caused by the
    // same damage don't matter. The order of the reader's reports does: the expected one must come
    // first.
    EXPECT_NE(problems.front().find(c.report), std::string::npos) << problems.front();
  }
}

}  // namespace
}  // namespace orb
