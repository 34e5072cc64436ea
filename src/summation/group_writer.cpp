#include "summation/group_writer.hpp"

#include <algorithm>

#include "textio/numbers.hpp"

TotalCells::TotalCells(const ColumnTable& table) {
  for (int i = 0; i < table.sum_count; ++i) {
    auto column = static_cast<std::size_t>(table.sum_items[i].column);
    auto same = [column](const Cell& cell) { return cell.column == column; };
    if (std::none_of(begin(), end(), same)) cells_[count_++] = {column, i};
  }
  std::sort(cells_.begin(), cells_.begin() + static_cast<std::ptrdiff_t>(count_),
            [](const Cell& a, const Cell& b) { return a.column < b.column; });
}

namespace {
void put_total(const SumColumns& sums, const Totals& totals, int item, TextWriter& out) {
  static_assert(k_number_room <= TextWriter::k_least_size);
  out.commit(format_total(sums, totals, item, out.room(k_number_room)));
}
}  // namespace

void write_group_row(std::string_view line, const FieldList& fields, const SumColumns& sums,
                     const TotalCells& cells, const Totals& totals, TextWriter& out) {
  // Each field followed by a TAB is the line itself, less the TAB that may end it, plus one
  // TAB: the line is copied in the pieces between its total cells.
  line = without_final_tab(line);
  const char* from = line.data();
  const TotalCells::Cell *cell = cells.begin(), *end = cells.end();
  for (; cell != end && cell->column <= fields.size(); ++cell) {
    std::string_view text = fields.field_text(cell->column);
    out.put_buffered(std::string_view(from, static_cast<std::size_t>(text.data() - from)));
    put_total(sums, totals, cell->item, out);
    from = text.data() + text.size();
  }
  out.put_buffered(
      std::string_view(from, static_cast<std::size_t>(line.data() + line.size() - from)));
  // A row too short for a total column gets empty cells up to it, so that no total is lost.
  for (std::size_t written = fields.size(); cell != end; written = (cell++)->column) {
    out.fill('\t', cell->column - written);
    put_total(sums, totals, cell->item, out);
  }
  out.put(std::string_view("\t\r\n", 3));
}
