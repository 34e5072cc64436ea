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

// Splits LINE into ROW and says whether it holds the keys of GROUP's row: from their bytes
// alone when they lead both rows, which spares most rows the split of their keys and the
// compare field by field. False when GROUP is not open. LEVEL is the searches' (see
// find_byte.hpp).
template <SimdLevel level = k_simd_default>
inline bool split_row(std::string_view line, const RowPlan& plan, const OpenGroup& group,
                      FieldList& row) {
  if (group.open && starts_with_keys(line, group.row.text, group.key_size)) {
    row.split_from<level>(line, plan.widest, group.fields, plan.keys.widest);
    return true;
  }
  row.split<level>(line, plan.widest);
  return group.open && same_key(row, group.fields, plan.keys);
}

// Opens GROUP on LINE, the line READER read last, which begins at AT after LINES_BEFORE lines:
// the line is kept (see LineReader::keep), TAKE(fields, text) fills GROUP's fields for the
// line as kept at TEXT (the line itself while it stays in the reader's buffer), and the totals
// start over. The row's own totals are not added yet.
template <class Take>
inline void open_group_by(std::string_view line, std::uint64_t at, std::int64_t lines_before,
                          const RowPlan& plan, LineReader& reader, OpenGroup& group, Take take) {
  // First, so that they say where the rows may be read again from, should memory run out.
  group.start = at;
  group.line = lines_before;
  reader.keep(line, group.row);
  take(group.fields, group.row.text.data());
  group.key_size = leading_key_size(group.fields, plan.keys);
  open_totals(group.totals);
  group.open = true;
}

// The same for LINE split into ROW.
inline void open_group(std::string_view line, std::uint64_t at, std::int64_t lines_before,
                       const FieldList& row, const RowPlan& plan, LineReader& reader,
                       OpenGroup& group) {
  open_group_by(line, at, lines_before, plan, reader, group,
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

// Reads the lines of READER that begin before STOP, counting them in READ (READ.ended once
// the input has ended), and hands each row that is not blank to ON_ROW(line, at), AT where it
// begins, until ON_ROW returns anything but code::ok, which is returned then. GROUP's fields
// follow its row wherever the reader's buffer moves it. Returns code::ok at STOP or at the
// input's end, or a failure code (see LineReader::read_line, which reads with LEVEL).
// BEFORE_LINE(), when given, is called before each line is read, and may take lines of the
// reader's itself: each_row goes on from where it leaves the reader, and returns what it
// returns when that is not code::ok.
template <SimdLevel level, class OnRow, class BeforeLine>
inline int each_row(LineReader& reader, std::uint64_t stop, OpenGroup& group, RowsRead& read,
                    OnRow& on_row, BeforeLine& before_line) {
  for (std::uint64_t at;;) {
    if (int result = before_line()) return result;
    if ((at = reader.position()) >= stop) break;
    std::string_view line;
    int got = reader.read_line<level>(line);
    follow_row(group);
    if (got < 0) return got;
    if (got == 0) {
      read.ended = true;
      break;
    }
    ++read.lines;
    if (line.empty()) continue;
    if (int result = on_row(line, at)) return result;
  }
  return code::ok;
}
template <SimdLevel level = k_simd_default, class OnRow>
inline int each_row(LineReader& reader, std::uint64_t stop, OpenGroup& group, RowsRead& read,
                    OnRow on_row) {
  auto nothing = [] { return int{code::ok}; };
  return each_row<level>(reader, stop, group, read, on_row, nothing);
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
