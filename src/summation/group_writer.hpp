#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "columns/column_table.hpp"
#include "textio/fields.hpp"
#include "textio/text_writer.hpp"

// For each column, the total item whose total replaces that cell in a group line (the first
// such item in command-line order), so a cell is decided in constant time.
class CellMap {
 public:
  explicit CellMap(const ColumnTable& table);
  // The index in sum_items of the total for COLUMN, or -1 when the cell is copied as text.
  int total_at(std::size_t column) const {
    return column < total_at_.size() ? total_at_[column] : -1;
  }

 private:
  std::vector<int> total_at_;
};

// Writes the line of the group whose first data row was split into GROUP_ROW, at least as far
// as its widest total column: every field of that row followed by a TAB, total columns
// replaced by the totals now in TABLE, then CR LF.
void write_group_row(const FieldList& group_row, const ColumnTable& table, const CellMap& cells,
                     TextWriter& out);
