#include "summation/summarize.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "summation/group_writer.hpp"
#include "textio/codes.hpp"
#include "textio/fields.hpp"
#include "textio/numbers.hpp"
#include "textio/same_bytes.hpp"

namespace {
// The widest column any key or total reads: rows are split no further.
std::size_t widest_column(const ColumnTable& table) {
  int widest = 0;
  for (int i = 0; i < table.key_count; ++i) widest = std::max(widest, table.key_columns[i]);
  for (int i = 0; i < table.sum_count; ++i) widest = std::max(widest, table.sum_items[i].column);
  return static_cast<std::size_t>(widest);
}

// The texts of the compression keys of a row, in command-line order.
using KeyTexts = std::array<std::string_view, k_max_keys>;

void take_keys(const FieldList& row, const ColumnTable& table, KeyTexts& keys) {
  for (int i = 0; i < table.key_count; ++i) {
    keys[i] = row.field_text(static_cast<std::size_t>(table.key_columns[i]));
  }
}

bool same_key(const FieldList& row, const KeyTexts& group, const ColumnTable& table) {
  for (int i = 0; i < table.key_count; ++i) {
    auto column = static_cast<std::size_t>(table.key_columns[i]);
    if (!same_bytes(row.field_text(column), group[i])) return false;
  }
  return true;
}

// Starts TOTAL from VALUE (START) or adds VALUE to it, once the cell was read with PARSED.
template <typename Number>
int take(int parsed, Number value, Number& total, bool start, int (*add)(Number&, Number)) {
  if (parsed != code::ok) return parsed;
  if (!start) return add(total, value);
  total = value;
  return code::ok;
}

// Starts the totals from ROW (START) or adds ROW to them. Returns a result code and, on a
// failure, sets FAILED to the item at fault.
int take_values(const FieldList& row, ColumnTable& table, bool start, const SumItem*& failed) {
  for (int i = 0; i < table.sum_count; ++i) {
    SumItem& item = table.sum_items[i];
    auto column = static_cast<std::size_t>(item.column);
    int result;
    if (item.kind == 'l') {
      std::int64_t value = 0;
      int parsed = field_long(row, column, value);
      result = take(parsed, value, item.long_total, start, add_long);
    } else {
      double value = 0;
      int parsed = field_double(row, column, value);
      result = take(parsed, value, item.double_total, start, add_double);
    }
    if (result != code::ok) {
      failed = &item;
      return result;
    }
  }
  return code::ok;
}
}  // namespace

int summarize_groups(LineReader& reader, std::string_view title_row, ColumnTable& table,
                     TextWriter& out, SumFault& fault) {
  out.put(title_row);
  out.put_line_end();

  const TotalCells totals(table);
  const std::size_t limit = widest_column(table);
  FieldList row, group;
  KeyTexts group_keys;
  std::string group_row;
  bool group_open = false;
  std::int64_t line_number = 1;
  for (;;) {
    std::string_view line;
    int got = reader.read_line(line);
    if (got < 0) return got;
    if (got == 0) break;
    ++line_number;
    if (line.empty()) continue;

    row.split(line, limit);
    bool start = !group_open || !same_key(row, group_keys, table);
    if (start) {
      if (group_open) {
        write_group_row(group_row, group, table, totals, out);
        if (out.failed()) return code::output_write;
      }
      group_row.assign(line);
      group.copy_from(row, group_row.data());
      take_keys(group, table, group_keys);
      group_open = true;
    }
    int result = take_values(row, table, start, fault.item);
    if (result != code::ok) {
      fault.line = line_number;
      return result;
    }
  }
  if (group_open) write_group_row(group_row, group, table, totals, out);
  return out.flush() ? code::ok : code::output_write;
}
