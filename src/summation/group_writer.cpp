#include "summation/group_writer.hpp"

#include <algorithm>
#include <cstring>

#include "textio/byte_buffer.hpp"
#include "textio/number_format.hpp"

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

// Where a group line goes: at a cursor of its own, in room made for the whole line at once
// (most lines), or through the writer's own calls (a line of any length).
struct InPlace {
  char* at;
  // SIZE bytes from FROM, which lie in a ByteBuffer: 32 at once when they are fewer.
  void piece(const char* from, std::size_t size) {
    static_assert(ByteBuffer::covers(32));
    if (size <= 32) {
      std::memcpy(at, from, 32);
    } else {
      std::memcpy(at, from, size);
    }
    at += size;
  }
  void total(const SumColumns& sums, const Totals& totals, int item) {
    at = format_total(sums, totals, item, at);
  }
};
struct Piecewise {
  TextWriter& out;
  void piece(const char* from, std::size_t size) { out.put_buffered({from, size}); }
  void total(const SumColumns& sums, const Totals& totals, int item) {
    put_total(sums, totals, item, out);
  }
};

// Writes LINE to TO, its cells from CELL on replaced by their totals while FIELDS holds them,
// and returns the first cell it does not hold.
template <class To>
const TotalCells::Cell* write_row(std::string_view line, const FieldList& fields,
                                  const SumColumns& sums, const TotalCells::Cell* cell,
                                  const TotalCells::Cell* end, const Totals& totals, To& to) {
  // Each field followed by a TAB is the line itself, less the TAB that may end it, plus one
  // TAB: the line is copied in the pieces between its total cells.
  const char* from = line.data();
  for (; cell != end && cell->column <= fields.size(); ++cell) {
    std::string_view text = fields.field_text(cell->column);
    to.piece(from, static_cast<std::size_t>(text.data() - from));
    to.total(sums, totals, cell->item);
    from = text.data() + text.size();
  }
  to.piece(from, static_cast<std::size_t>(line.data() + line.size() - from));
  return cell;
}
}  // namespace

void write_group_row(std::string_view line, const FieldList& fields, const SumColumns& sums,
                     const TotalCells& cells, const Totals& totals, TextWriter& out) {
  line = without_final_tab(line);
  const TotalCells::Cell *cell = cells.begin(), *end = cells.end();
  constexpr std::string_view k_end = "\t\r\n";
  // Room for the line, the 32 bytes its last piece may copy, its totals and its end.
  const std::size_t most =
      line.size() + 32 + static_cast<std::size_t>(end - cell) * k_number_room + k_end.size();
  if ((cell == end || (end - 1)->column <= fields.size()) && most <= out.capacity()) {
    InPlace to{out.room(most)};
    write_row(line, fields, sums, cell, end, totals, to);
    std::memcpy(to.at, k_end.data(), k_end.size());
    out.commit(to.at + k_end.size());
    return;
  }
  Piecewise to{out};
  cell = write_row(line, fields, sums, cell, end, totals, to);
  // A row too short for a total column gets empty cells up to it, so that no total is lost.
  for (std::size_t written = fields.size(); cell != end; written = (cell++)->column) {
    out.fill('\t', cell->column - written);
    put_total(sums, totals, cell->item, out);
  }
  out.put(k_end);
}
