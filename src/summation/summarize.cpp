#include "summation/summarize.hpp"

#include <algorithm>

#include "codes.hpp"
#include "summation/group_keys.hpp"
#include "summation/group_writer.hpp"
#include "textio/fields.hpp"
#include "textio/numbers.hpp"

namespace {
// The widest column any key or total reads: rows are split no further.
std::size_t widest_column(const ColumnTable& table) {
  std::size_t widest = widest_key(table);
  for (int i = 0; i < table.sum_count; ++i) {
    widest = std::max(widest, static_cast<std::size_t>(table.sum_items[i].column));
  }
  return widest;
}

// Sets every total to its starting value, which adding leaves as it is: 0, and -0.0 for a
// real total, since -0.0 + x is x for every x (a lone -0 still prints as -0.000000).
void open_totals(ColumnTable& table) {
  for (int i = 0; i < table.sum_count; ++i) {
    table.sum_items[i].long_total = 0;
    table.sum_items[i].double_total = -0.0;
  }
}

// Adds the total cells of ROW to the totals. Returns a result code and, on a failure, sets
// FAILED to the index of the item at fault.
int add_values(const FieldList& row, ColumnTable& table, int& failed) {
  for (int i = 0; i < table.sum_count; ++i) {
    SumItem& item = table.sum_items[i];
    auto column = static_cast<std::size_t>(item.column);
    int result;
    if (item.kind == 'l') {
      std::int64_t value = 0;
      result = field_long(row, column, value);
      if (result == code::ok) result = add_long(item.long_total, value);
    } else {
      double value = 0;
      result = field_double(row, column, value);
      if (result == code::ok) result = add_double(item.double_total, value);
    }
    if (result != code::ok) {
      failed = i;
      return result;
    }
  }
  return code::ok;
}
}  // namespace

// Flattened: every call in the row loop (split, the key compare, the number scans) is inlined
// into it, which the inliner's own budget does not always do across files.
[[gnu::flatten]] int condense_rows(LineReader& reader, ColumnTable& table, TextWriter& out,
                                   SumFault& fault, RowRange& range, KeptLine& group_row) {
  range.end = reader.position();
  const std::uint64_t written = out.written();
  const std::uint64_t enough =
      range.most_output > UINT64_MAX - written ? UINT64_MAX : written + range.most_output;
  const TotalCells totals(table);
  const std::size_t limit = widest_column(table);
  FieldList row, group;
  KeyTexts group_keys;
  bool group_open = false;
  std::int64_t line_number = 1;  // the title row's
  const std::uint64_t stop = range.stop;
  std::uint64_t at = 0;  // where the row in hand begins
  bool ended = false;
  for (;;) {
    std::string_view line;
    at = reader.position();
    int got = reader.read_line(line);
    if (got < 0) return got;
    if (got == 0) {
      ended = true;
      break;
    }
    ++line_number;
    if (line.empty()) continue;

    row.split(line, limit);
    if (!group_open || !same_key(row, group_keys, table)) {
      if (group_open) {
        write_group_row(group_row.text, group, table, totals, out);
        if (out.failed()) return code::output_write;
        group_open = false;
      }
      range.end = at;
      if (at >= stop || out.written() >= enough) {
        // Where the next range, or the rest of this one, begins: a reader that goes on there
        // need not read the row again.
        reader.unread(line);
        break;
      }
      reader.keep(line, group_row);
      group.copy_from(row, group_row.text.data());
      take_keys(group, table, group_keys);
      open_totals(table);
      group_open = true;
    }
    int result = add_values(row, table, fault.item);
    if (result != code::ok) {
      fault.line = line_number;
      fault.offset = at;
      return result;
    }
  }
  if (group_open) write_group_row(group_row.text, group, table, totals, out);
  range.ended = ended;
  if (ended) range.end = reader.position();
  return out.failed() ? code::output_write : code::ok;
}

int summarize_groups(LineReader& reader, std::string_view title_row, ColumnTable& table,
                     TextWriter& out, SumFault& fault) {
  out.put(title_row);
  out.put_line_end();
  RowRange all;
  KeptLine group_row;
  int result = condense_rows(reader, table, out, fault, all, group_row);
  if (result != code::ok) return result;
  return out.flush() ? code::ok : code::output_write;
}
