/*
 * Splits tab-separated text and keeps string tables that are searched by column name.
 * ReadTabSeparated hands rows and problems to callbacks and does not touch DataTable itself. A
 * DataTable gets its columns first and its rows afterwards, and the searches scan from the start.
 */
#include "data/data_table.h"

namespace orb {

// Gives at least one cell, even for an empty line, and keeps empty cells: "a\t\tb" becomes three.
std::vector<std::string> TabSeparatedCells(std::string_view line) {
  std::vector<std::string> out;
  for (size_t c = 0;;) {
    const size_t tab = line.find('\t', c);
    out.emplace_back(line.substr(c, tab == std::string_view::npos ? std::string_view::npos : tab - c));
    if (tab == std::string_view::npos) return out;
    c = tab + 1;
  }
}

// Returns false only for an empty text; true does not mean free of problems. After a wrong header
// the later rows are still delivered if their cell count fits.
bool ReadTabSeparated(std::string_view text, const std::vector<std::string>& columns,
                      const std::function<void(int line, std::vector<std::string>& cells)>& row,
                      const std::function<void(int line, const std::string& message)>& problem) {
  int lineNo = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string> cells = TabSeparatedCells(line);
    if (lineNo == 1) {
      if (cells != columns) {
        std::string names;
        for (const std::string& c : columns) names += (names.empty() ? "" : ", ") + c;
        problem(lineNo, "the header must be " + names);
      }
    } else if (cells.size() != columns.size()) {
      problem(lineNo, "want " + std::to_string(columns.size()) + " cells, found " + std::to_string(cells.size()));
    } else {
      // The cells are passed as a non-const reference to a local vector, so the callback may move
      // them out.
      row(lineNo, cells);
    }
  }
  return lineNo > 0;
}

bool DataTable::AddColumn(const std::string& column) {
  // A column added after a row would leave that row too short for Cell to index.
  if (!rows_.empty() || ColumnIndex(column) >= 0) return false;
  columns_.push_back(column);
  return true;
}

bool DataTable::AddRow(std::vector<std::string> values) {
  if (values.size() != columns_.size()) return false;
  rows_.push_back(std::move(values));
  return true;
}

int DataTable::ColumnIndex(std::string_view column) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i] == column) return static_cast<int>(i);
  return -1;
}

// Gives a reference to a shared empty string for an unknown column or row, so a missing cell looks
// the same as an empty one.
const std::string& DataTable::Cell(size_t row, std::string_view column) const {
  static const std::string kEmpty;
  const int c = ColumnIndex(column);
  if (c < 0 || row >= rows_.size()) return kEmpty;
  return rows_[row][static_cast<size_t>(c)];
}

// The first match wins, and an unknown column gives the same result as no match.
std::optional<size_t> DataTable::FindRow(std::string_view whereColumn, std::string_view value) const {
  const int c = ColumnIndex(whereColumn);
  if (c < 0) return std::nullopt;
  for (size_t r = 0; r < rows_.size(); ++r)
    if (rows_[r][static_cast<size_t>(c)] == value) return r;
  return std::nullopt;
}

std::string DataTable::Lookup(std::string_view getColumn, std::string_view whereColumn, std::string_view value) const {
  const auto row = FindRow(whereColumn, value);
  if (!row) return {};
  return Cell(*row, getColumn);
}

}  // namespace orb
