/*
 * Parses the tab-separated tutorial lines into a DataTable and notes every departure from the
 * expected shape without stopping at the first. BuiltIn runs that reader on the embedded file, and
 * tableMes and ContentProblems return references into its single cached result. GetMes keeps no
 * state and searches whichever table it is given.
 */
#include "data/tutorial_lines.h"

#include <algorithm>
#include <iterator>

#include "platform/embedded.h"

namespace orb {

namespace {

const std::vector<std::string> kColumns = {CmnTutorial::COL_NO, CmnTutorial::COL_JAPANESE, CmnTutorial::COL_ENGLISH,
                                           CmnTutorial::COL_CHINESE_SIMPLIFIED};

std::string At(int line, const std::string& message) {
  return std::string(kTutorialLinesFile) + ":" + std::to_string(line) + ": " + message;
}

bool Silent(int no) {
  return no == CmnTutorial::kSilentRow ||
         std::find(std::begin(CmnTutorial::kMarkerRows), std::end(CmnTutorial::kMarkerRows), no) !=
             std::end(CmnTutorial::kMarkerRows);
}

struct Built {
  DataTable table{CmnTutorial::TABLE_MES};
  std::vector<std::string> problems;
};

// Parsed at the first call from either accessor. An absent file is read as empty text, which
// leaves a table with columns but no rows and one "missing" problem.
const Built& BuiltIn() {
  static const Built kBuilt = [] {
    Built b;
    b.table = ReadTutorialLines(assets::Find(kTutorialLinesFile).value_or(std::string_view{}), b.problems);
    return b;
  }();
  return kBuilt;
}

}  // namespace

DataTable ReadTutorialLines(std::string_view text, std::vector<std::string>& problems) {
  DataTable t(CmnTutorial::TABLE_MES);
  for (const std::string& c : kColumns) t.AddColumn(c);
  int last = 1;
  auto problem = [&](int line, const std::string& message) {
    last = line;
    problems.push_back(At(line, message));
  };
  auto row = [&](int lineNo, std::vector<std::string>& cells) {
    last = lineNo;
    // The expected number counts rows accepted so far, so a malformed line does not advance it: if
    // step 5's line is rejected, the line numbered 6 is checked as row 5 and reported too.
    const int no = static_cast<int>(t.rowCount());
    if (cells[0] != std::to_string(no)) problems.push_back(At(lineNo, "row " + std::to_string(no) + " is numbered \"" + cells[0] + "\""));
    const bool silent = Silent(no);
    for (size_t c = 1; c < cells.size(); ++c) {
      if (silent && !cells[c].empty())
        problems.push_back(At(lineNo, "step " + std::to_string(no) + " waits for the player; its " + kColumns[c] +
                                          " text must be empty"));
      if (!silent && cells[c].empty())
        problems.push_back(At(lineNo, "step " + std::to_string(no) + " has no " + kColumns[c] + " text"));
    }
    // A row with problems is still added, which keeps the count in step with the lines that
    // follow.
    t.AddRow(std::move(cells));
  };
  if (!ReadTabSeparated(text, kColumns, row, problem)) problems.push_back(At(1, "missing"));
  else if (t.rowCount() != CmnTutorial::kSteps)
    problems.push_back(At(last, std::to_string(t.rowCount()) + " rows, want " + std::to_string(CmnTutorial::kSteps)));
  return t;
}

const DataTable& CmnTutorial::tableMes() { return BuiltIn().table; }

const std::vector<std::string>& CmnTutorial::ContentProblems() { return BuiltIn().problems; }

std::string CmnTutorial::GetMes(const DataTable& table, int no, Language lang) {
  // Cells are compared as text, so 8 finds "8" but not "08".
  const std::string key = std::to_string(no);
  const char* column = lang == Language::jp ? COL_JAPANESE : IsChinese(lang) ? COL_CHINESE_SIMPLIFIED : COL_ENGLISH;
  return table.Lookup(column, COL_NO, key);
}

}  // namespace orb
