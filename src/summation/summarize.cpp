#include "summation/summarize.hpp"

#include <algorithm>

#include "codes.hpp"
#include "textio/fields.hpp"
#include "textio/numbers.hpp"

namespace {
// The widest column any key or total reads: rows are split no further.
std::size_t widest_column(const KeyPlan& keys, const SumColumns& sums) {
  std::size_t widest = keys.widest;
  for (int i = 0; i < sums.count; ++i) widest = std::max(widest, sums.columns[i]);
  return widest;
}

// Sets every total to its starting value, which adding leaves as it is: 0, and -0.0 for a
// real total, since -0.0 + x is x for every x (a lone -0 still prints as -0.000000).
void open_totals(int count, Totals& totals) {
  for (int i = 0; i < count; ++i) {
    totals.longs[i] = 0;
    totals.doubles[i] = -0.0;
  }
}

// Splits LINE into ROW and says whether it holds the keys of GROUP's row: from their bytes
// alone when they lead both rows, which spares most rows the split of their keys and the
// compare field by field.
bool split_row(std::string_view line, const RowPlan& plan, const OpenGroup& group, FieldList& row) {
  if (group.open && starts_with_keys(line, group.row.text, group.key_size)) {
    row.split_from(line, plan.widest, group.fields, plan.keys.widest);
    return true;
  }
  row.split(line, plan.widest);
  return group.open && same_key(row, group.fields, plan.keys);
}

// Adds the total cells of ROW to TOTALS. Returns a result code and, on a failure, sets
// FAILED to the index of the item at fault.
int add_values(const FieldList& row, const SumColumns& sums, Totals& totals, int& failed) {
  for (int i = 0; i < sums.count; ++i) {
    int result;
    if (sums.kinds[i] == 'l') {
      std::int64_t value = 0;
      result = field_long(row, sums.columns[i], value);
      if (result == code::ok) result = add_long(totals.longs[i], value);
    } else {
      double value = 0;
      result = field_double(row, sums.columns[i], value);
      if (result == code::ok) result = add_double(totals.doubles[i], value);
    }
    if (result != code::ok) {
      failed = i;
      return result;
    }
  }
  return code::ok;
}
}  // namespace

RowPlan::RowPlan(const ColumnTable& table)
    : keys(table), sums(table), cells(table), widest(widest_column(keys, sums)) {}

// Flattened: every call in the row loop (split, the key compare, the number scans) is
// inlined into it, which the inliner's own budget does not always do across files.
[[gnu::flatten]] int condense_rows(LineReader& reader, const RowPlan& plan, TextWriter& out,
                                   SumFault& fault, const RowLimits& limits, RowsDone& done,
                                   OpenGroup& group) {
  done.end = group.open ? group.start : reader.position();
  const std::uint64_t written = out.written();
  const std::uint64_t enough =
      limits.most_output > UINT64_MAX - written ? UINT64_MAX : written + limits.most_output;
  FieldList row;
  // The group's first row is left in the reader's buffer, as long as it is there: wanted
  // from it only until the rows are condensed, or set aside when they pause.
  struct Forget {
    LineReader& reader;
    const KeptLine& kept;
    ~Forget() { reader.forget(kept); }
  } forget{reader, group.row};
  FieldList& fields = group.fields;
  Totals& totals = group.totals;
  std::int64_t line_number = 1;  // the title row's
  const std::uint64_t stop = limits.stop, pause = limits.pause;
  for (;;) {
    std::string_view line;
    const std::uint64_t at = reader.position();  // where the row in hand begins
    int got = reader.read_line(line);
    fields.rebase(group.row.text.data());  // set aside from the buffer, it may have moved
    if (got < 0) return got;
    if (got == 0) break;
    if (at >= pause && group.open) [[unlikely]] {
      reader.unread(line);
      reader.set_aside(group.row);
      fields.rebase(group.row.text.data());
      group.paused = at;
      return code::ok;
    }
    ++line_number;
    if (line.empty()) continue;

    if (!split_row(line, plan, group, row)) {
      if (group.open) {
        write_group_row(group.row.text, fields, plan.sums, plan.cells, totals, out);
        if (out.failed()) return code::output_write;
        group.open = false;
      }
      done.end = at;
      if (at >= stop || out.written() >= enough) {
        // Where the next range, or the rest of this one, begins: a reader that goes on there
        // need not read the row again.
        reader.unread(line);
        return code::ok;
      }
      reader.keep(line, group.row);
      group.start = at;
      fields.copy_from(row, group.row.text.data());
      group.key_size = leading_key_size(fields, plan.keys);
      open_totals(plan.sums.count, totals);
      group.open = true;
    }
    int result = add_values(row, plan.sums, totals, fault.item);
    if (result != code::ok) {
      fault.line = line_number;
      fault.offset = at;
      return result;
    }
  }
  if (group.open) write_group_row(group.row.text, fields, plan.sums, plan.cells, totals, out);
  group.open = false;
  done.ended = true;
  done.end = reader.position();
  return out.failed() ? code::output_write : code::ok;
}
