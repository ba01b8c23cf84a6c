/*
 * Holds text rows in insertion order and finds them by linear scan. Columns come first, then rows;
 * lookups turn a column name into an index that is valid in each row.
 */
#include "data/data_table.h"

namespace orb {

// A column added after rows would leave those rows one cell short, and Cell would index past their
// end.
bool DataTable::AddColumn(const std::string& column) {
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

// The shared static empty string gives the returned reference something lasting to refer to on a
// miss.
const std::string& DataTable::Cell(size_t row, std::string_view column) const {
  static const std::string kEmpty;
  const int c = ColumnIndex(column);
  if (c < 0 || row >= rows_.size()) return kEmpty;
  return rows_[row][static_cast<size_t>(c)];
}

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
