#pragma once
// An in-memory table with named text columns and lookup by exact cell value:
// the character roster (and any other small content table) is held in one.
// Lookups compare whole cells, case-sensitively; nothing is ever built into a
// query text.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orb {

class DataTable {
 public:
  explicit DataTable(std::string name = {}) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  // Columns are added before any row. False for a duplicate name or when
  // rows exist already.
  bool AddColumn(const std::string& column);
  // False (and nothing added) when the row has not one value per column.
  bool AddRow(std::vector<std::string> values);

  size_t rowCount() const { return rows_.size(); }
  size_t columnCount() const { return columns_.size(); }
  const std::vector<std::string>& columns() const { return columns_; }
  // Index of a column, or -1.
  int ColumnIndex(std::string_view column) const;
  // The cell, or an empty text for a row or column that does not exist.
  const std::string& Cell(size_t row, std::string_view column) const;
  const std::vector<std::string>& Row(size_t row) const { return rows_.at(row); }
  // First row, in table order, whose cell in `whereColumn` equals `value`.
  std::optional<size_t> FindRow(std::string_view whereColumn, std::string_view value) const;
  // `getColumn` of that row, or an empty text when no row matches.
  std::string Lookup(std::string_view getColumn, std::string_view whereColumn, std::string_view value) const;

 private:
  std::string name_;
  std::vector<std::string> columns_;
  std::vector<std::vector<std::string>> rows_;
};

// The cells of one line of a tab-separated file (its end of line removed).
std::vector<std::string> TabSeparatedCells(std::string_view line);

// Reads a tab-separated file whose first line names `columns`, in order:
// calls `row` with the cells of each line after it (a "\r" before the
// newline dropped) and the line's number, from 1. A wrong header, or a line
// without one cell per column, goes to `problem` instead. False when the
// text is empty (no header at all).
bool ReadTabSeparated(std::string_view text, const std::vector<std::string>& columns,
                      const std::function<void(int line, std::vector<std::string>& cells)>& row,
                      const std::function<void(int line, const std::string& message)>& problem);

}  // namespace orb
