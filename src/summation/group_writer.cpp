#include "summation/group_writer.hpp"

#include "textio/fields.hpp"
#include "textio/numbers.hpp"

CellMap::CellMap(const ColumnTable& table) {
  for (int i = table.sum_count - 1; i >= 0; --i) {
    auto column = static_cast<std::size_t>(table.sum_items[i].column);
    if (column >= total_at_.size()) total_at_.resize(column + 1, -1);
    total_at_[column] = i;  // walking backwards leaves the first item of each column
  }
}

void write_group_row(std::string_view group_row, const ColumnTable& table, const CellMap& cells,
                     TextWriter& out) {
  FieldCursor cursor(group_row);
  std::string_view field;
  for (std::size_t column = 1; cursor.next(field); ++column) {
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
  out.put_line_end();
}
