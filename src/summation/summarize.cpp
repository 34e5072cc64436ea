#include "summation/summarize.hpp"

#include <algorithm>

#include "codes.hpp"
#include "summation/row_loop.hpp"

namespace {
// The widest column any key or total reads: rows are split no further.
std::size_t widest_column(const KeyPlan& keys, const SumColumns& sums) {
  std::size_t widest = keys.widest;
  for (int i = 0; i < sums.count; ++i) widest = std::max(widest, sums.columns[i]);
  return widest;
}
}  // namespace

RowPlan::RowPlan(const ColumnTable& table)
    : keys(table), sums(table), cells(table), widest(widest_column(keys, sums)) {}

void close_group(OpenGroup& group, const RowPlan& plan, TextWriter& out) {
  if (!group.open) return;
  write_group_row(group.row.text, group.fields, plan.sums, plan.cells, group.totals, out);
  group.open = false;
}

void move_group(OpenGroup& from, OpenGroup& to) {
  from.row.storage.swap(to.row.storage);
  std::swap(from.row.text, to.row.text);
  std::swap(from.fields, to.fields);
  to.start = from.start;
  to.line = from.line;
  to.key_size = from.key_size;
  to.totals = from.totals;
  to.open = from.open;
  from.open = false;
}

namespace {
// What condense_rows() makes of rows: a row that joins the group is added to its totals; one
// that begins a group closes the one before into OUT first.
struct Condensing {
  const RowPlan& plan;
  LineReader& reader;
  OpenGroup& group;
  TextWriter& out;
  RowsRead& read;
  FieldList& scratch;

  template <int count, class Row>
  int join(const Row& row) {
    return add_to<count>(row.cells(), plan.sums, group.totals, read);
  }
  template <int count, class Row>
  int begin(const Row& row) {
    close_group(group, plan, out);
    if (out.failed()) return code::output_write;
    row.template open<count>(plan, reader, group, read.lines - 1);
    return code::ok;
  }
};
}  // namespace

int condense_rows(LineReader& reader, const RowPlan& plan, std::uint64_t stop, OpenGroup& group,
                  TextWriter& out, RowsRead& read) {
  // The group's first row is left in the reader's buffer while the rows are read, and set
  // aside when they stop: the caller may read elsewhere before it goes on.
  FieldList row;
  const int result = take_rows(reader, stop, read, Condensing{plan, reader, group, out, read, row});
  reader.set_aside(group.row);
  follow_row(group);
  return result;
}
