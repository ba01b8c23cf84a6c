#pragma once
// What the tutorial's guide says at each step: the table "TableMes", one row
// per step (columns "No", "Japanese", "English", "ChineseSimplified"), read
// from data/tutorial_lines.tsv built into the game. Steps that wait for the
// player have empty rows. --check-data and the tests hold the file to its
// shape.
#include <string>
#include <string_view>
#include <vector>

#include "data/data_table.h"
#include "data/lang.h"

namespace orb {

inline constexpr const char* kTutorialLinesFile = "data/tutorial_lines.tsv";

class CmnTutorial {
 public:
  static constexpr const char* TABLE_MES = "TableMes";
  static constexpr const char* COL_NO = "No";
  static constexpr const char* COL_JAPANESE = "Japanese";
  static constexpr const char* COL_ENGLISH = "English";
  static constexpr const char* COL_CHINESE_SIMPLIFIED = "ChineseSimplified";
  static constexpr int kSteps = 76;
  // The steps at which the script waits for the player: empty in every language.
  static constexpr int kMarkerRows[] = {8, 19, 26, 30, 34, 38, 42, 44, 47, 54, 55, 60, 61, 65};
  // The step that puts the main character on the play screen says nothing either.
  static constexpr int kSilentRow = 62;

  // The table as built into the game (read once).
  static const DataTable& tableMes();
  // Row `no` in `lang` (the language rule: Japanese for jp, the Chinese text
  // for cs and ct, English otherwise), found by its "No"; empty when no row
  // has that number.
  static std::string GetMes(const DataTable& table, int no, Language lang);
  // Problems with the built-in table ("file:line: message"); empty when sound.
  static const std::vector<std::string>& ContentProblems();
};

// Reads a line table from its file text. Rows of the wrong shape are left
// out and reported; so are wrong numbering, a missing row, text in a waiting
// step's row and an empty line.
DataTable ReadTutorialLines(std::string_view text, std::vector<std::string>& problems);

}  // namespace orb
