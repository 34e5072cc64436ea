#include "summation/group_writer.hpp"

#include "textio/numbers.hpp"

CellMap::CellMap(const ColumnTable& table) {
  for (int i = table.sum_count - 1; i >= 0; --i) {
    auto column = static_cast<std::size_t>(table.sum_items[i].column);
    if (column >= total_at_.size()) total_at_.resize(column + 1, -1);
    total_at_[column] = i;  // walking backwards leaves the first item of each column
  }
}

namespace {
void put_cell(std::size_t column, std::string_view field, const ColumnTable& table,
              const CellMap& cells, TextWriter& out) {
  int item = cells.total_at(column);
  if (item < 0) {
    out.put(field);
  } else {
    const SumItem& sum = table.sum_items[item];
    char number[k_number_room];
    char* end = sum.kind == 'l' ? format_long(number, sum.long_total)
                                : format_double(number, sum.double_total);
    out.put(std::string_view(number, static_cast<std::size_t>(end - number)));
  }
  out.put('\t');
}
}  // namespace

void write_group_row(const FieldList& group_row, const ColumnTable& table, const CellMap& cells,
                     TextWriter& out) {
  for (std::size_t column = 1; column <= group_row.size(); ++column) {
    put_cell(column, group_row.field_text(column), table, cells, out);
  }
  // The row was split as far as its widest key or total column, so the fields after it are
  // text cells: each followed by a TAB, they are the rest itself, without a final TAB of its
  // own, and one TAB.
  if (std::string_view rest = group_row.rest(); !rest.empty()) {
    if (rest.back() == '\t') rest.remove_suffix(1);
    out.put(rest);
    out.put('\t');
  }
  out.put_line_end();
}
