#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "columns/column_table.hpp"
#include "summation/totals.hpp"
#include "textio/fields.hpp"
#include "textio/text_writer.hpp"

// The cells of a group line that totals replace, left to right: each column once, with the
// first total item given for it in command-line order. Built once, before the rows are read.
class TotalCells {
 public:
  struct Cell {
    std::size_t column;
    int item;  // index in sum_items
  };
  explicit TotalCells(const ColumnTable& table);
  const Cell* begin() const { return cells_.data(); }
  const Cell* end() const { return cells_.data() + count_; }

 private:
  std::array<Cell, k_max_sums> cells_{};
  std::size_t count_ = 0;
};

// Writes the line of a group whose first data row is LINE (without its line end, held in a
// ByteBuffer), split into FIELDS at least as far as its widest total column: every field of
// that row followed by a TAB, total columns replaced by TOTALS of the items of SUMS, then
// CR LF. A row with fewer fields than a total column is given empty cells up to that column,
// which then holds its total.
void write_group_row(std::string_view line, const FieldList& fields, const SumColumns& sums,
                     const TotalCells& cells, const Totals& totals, TextWriter& out);
