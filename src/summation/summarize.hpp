#pragma once

#include <cstdint>
#include <string_view>

#include "columns/column_table.hpp"
#include "summation/group_keys.hpp"
#include "summation/group_writer.hpp"
#include "summation/totals.hpp"
#include "textio/cache_line.hpp"
#include "textio/fields.hpp"
#include "textio/line_reader.hpp"
#include "textio/text_writer.hpp"

// Where a total went wrong: the item, by its index in sum_items (-1 for none), and the input
// line (the title row is line 1).
struct SumFault {
  int item = -1;
  std::int64_t line = 0;
};

// What the row loop reads of the column set-up, made once and shared, read-only, by every
// thread: the keys as compared, the totals' columns and kinds, the cells totals replace, and
// how far rows are split. Its own cache lines: the threads read it with every row.
struct alignas(k_cache_line) RowPlan {
  explicit RowPlan(const ColumnTable& table);
  KeyPlan keys;
  SumColumns sums;
  TotalCells cells;
  std::size_t widest;  // the widest column any key or total reads
  // Whether whole lines may be walked from an index of their block (see row_walk.hpp), where
  // the keys allow it; the line-by-line reading, off, is the reference the tests compare with.
  bool indexed = true;
};

// The group being condensed: its first row, kept, that row's fields and the running totals.
// The caller holds it, so that its rows may go on in a later call, or on another thread.
struct OpenGroup {
  KeptLine row;  // its buffer, grown for a long row, is made once
  // Where its row begins, and how many lines come before it: every group before that place
  // is complete in the output, so that the rows may be read again from there, as if from the
  // start, should memory run out on the way.
  std::uint64_t start = 0;
  std::int64_t line = 0;
  FieldList fields;
  std::size_t key_size = SIZE_MAX;  // leading_key_size() of its row
  Totals totals;
  bool open = false;
};

// Points GROUP's fields at its row where the row lies now: after a read, which may have set
// the row aside from the reader's buffer, or after setting it aside.
inline void follow_row(OpenGroup& group) { group.fields.rebase(group.row.text.data()); }

// Opens GROUP on LINE, the line READER read last, which begins at AT after LINES_BEFORE lines:
// the line is kept (see LineReader::keep), TAKE(fields, text) fills GROUP's fields for the
// line as kept at TEXT (the line itself while it stays in the reader's buffer), and the totals
// start over (those of COUNT items, when not 0: see open_totals()). The row's own totals are
// not added yet.
template <int count = 0, class Take>
inline void open_group_by(std::string_view line, std::uint64_t at, std::int64_t lines_before,
                          const RowPlan& plan, LineReader& reader, OpenGroup& group, Take take) {
  // First, so that they say where the rows may be read again from, should memory run out.
  group.start = at;
  group.line = lines_before;
  reader.keep(line, group.row);
  take(group.fields, group.row.text.data());
  group.key_size = leading_key_size(group.fields, plan.keys);
  open_totals<count>(group.totals);
  group.open = true;
}

// The same for LINE split into ROW.
template <int count = 0>
inline void open_group(std::string_view line, std::uint64_t at, std::int64_t lines_before,
                       const FieldList& row, const RowPlan& plan, LineReader& reader,
                       OpenGroup& group) {
  open_group_by<count>(
      line, at, lines_before, plan, reader, group,
      [&row](FieldList& fields, const char* text) { fields.copy_from(row, text); });
}

// Writes GROUP's line to OUT when it is open, and closes it.
void close_group(OpenGroup& group, const RowPlan& plan, TextWriter& out);

// Moves the group FROM holds into TO, FROM's storage and TO's swapped, so both are kept.
void move_group(OpenGroup& from, OpenGroup& to);

// How far the rows have been read, counted as they are: what a fault's line is told from.
struct RowsRead {
  std::int64_t lines = 0;  // the lines read, blank ones too; the caller sets where to count from
  bool ended = false;      // the input has ended
  SumFault fault;
};

// Adds ROW, the row read last, to TOTALS (Totals or PartialTotals, see add_row); a fault is
// READ's, at the line read last.
template <int count = 0, class Row, class Sum>
inline int add_to(const Row& row, const SumColumns& sums, Sum& totals, RowsRead& read) {
  int result = add_row<count>(row, sums, totals, read.fault.item);
  if (result != code::ok) read.fault.line = read.lines;
  return result;
}

// The cells of a line split into FIELDS, read with the code of LEVEL (see level_of()).
template <SimdLevel level_>
struct LineCells {
  static constexpr SimdLevel level = level_;
  const FieldList& fields;
  std::string_view field_text(std::size_t index) const { return fields.field_text(index); }
};

// A row read line by line: LINE, which begins at AT, split into FIELDS (the caller's, kept
// from row to row) as far as the rules ask. LEVEL is the searches' (see find_byte.hpp).
template <SimdLevel level>
struct LineRow {
  std::string_view line;
  std::uint64_t at;
  FieldList& fields;

  bool blank() const { return line.empty(); }
  // Whether the row holds the keys of GROUP's row (never when GROUP is not open), the row
  // split whatever the answer: from the keys' bytes alone when they lead both rows, which
  // spares most rows the split of their keys and the compare field by field.
  bool same_keys(const OpenGroup& group, const RowPlan& plan) {
    if (group.open && starts_with_keys(line, group.row.text, group.key_size)) {
      fields.split_from<level>(line, plan.widest, group.fields, plan.keys.widest);
      return true;
    }
    fields.split<level>(line, plan.widest);
    return group.open && same_key(fields, group.fields, plan.keys);
  }
  // Always: a line is its own form.
  bool stands(const OpenGroup&) const { return true; }
  LineRow& line_form(FieldList&) { return *this; }
  LineCells<level> cells() const { return {fields}; }
  // Opens GROUP on the row, after LINES_BEFORE lines, as open_group() does.
  template <int count = 0>
  void open(const RowPlan& plan, LineReader& reader, OpenGroup& group,
            std::int64_t lines_before) const {
    open_group<count>(line, at, lines_before, fields, plan, reader, group);
  }
};

// The rules of a row, whatever reads it (line by line, or from the line index: see
// row_walk.hpp), in one place. A blank row neither starts nor ends a group. A row that holds
// the keys of TARGET.group joins it; any other begins a new group: TARGET.begin<count>(row)
// closes the one before and opens the next on the row, which then joins it.
// TARGET.join<count>(row) adds the row. A row whose form cannot tell (an indexed row with fields
// missing, say) is taken again as the line it is, in TARGET.scratch. Returns code::ok to go on, or
// what TARGET returns when that is not code::ok. COUNT, when not 0, is the number of totals, known
// to the compiler (see add_row()).
template <int count, class Row, class Target>
inline int take_row(Row& row, Target& target) {
  if (row.blank()) return code::ok;
  if (!row.same_keys(target.group, target.plan)) {
    if (!row.stands(target.group)) {
      auto line = row.line_form(target.scratch);
      return take_row<0>(line, target);  // the slower lane: see read_rows()
    }
    if (int result = target.template begin<count>(row)) return result;
  }
  return target.template join<count>(row);
}

// Condenses the lines of READER that begin before STOP into OUT: one line per run of adjacent
// rows whose compression keys hold the same texts (blank lines neither start nor end a run),
// the run's first row with its total columns replaced by the run's totals. GROUP is the run in
// hand, which goes on from before when it is open on entry; the run in hand at STOP or at the
// input's end is left open in GROUP, its row set aside from READER, for the caller to go on
// with or to close. Returns code::ok, code::input_read, code::output_write,
// code::out_of_memory (a line longer than READER may hold), or code::not_number or
// code::overflow with READ.fault set; READ.lines counts every line read, the one at fault too.
// Throws std::bad_alloc when memory runs out on the way: GROUP.start and GROUP.line then
// still say where the rows may be read again from. The rows are read with the searches of
// simd_level().
int condense_rows(LineReader& reader, const RowPlan& plan, std::uint64_t stop, OpenGroup& group,
                  TextWriter& out, RowsRead& read);
