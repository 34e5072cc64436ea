#pragma once

#include <cstdint>
#include <string_view>

#include "columns/column_table.hpp"
#include "summation/group_keys.hpp"
#include "summation/group_writer.hpp"
#include "textio/cache_line.hpp"
#include "textio/fields.hpp"
#include "textio/line_reader.hpp"
#include "textio/text_writer.hpp"

// Where a total went wrong: the item, by its index in sum_items (-1 for none), and the input
// line (the title row is line 1) with where it begins in the file.
struct SumFault {
  int item = -1;
  std::int64_t line = 0;
  std::uint64_t offset = 0;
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
};

// Where condensing is to stop.
struct RowLimits {
  std::uint64_t stop = UINT64_MAX;  // a group whose first row begins here or later is left out
  // Once this much output is written, the next group is left out too, wherever it begins.
  std::uint64_t most_output = UINT64_MAX;
  // A line that begins here or later while a group is open is left unread, the group held
  // open: the rows after it may be another thread's to add.
  std::uint64_t pause = UINT64_MAX;
};

// The group being condensed: its first row, kept, that row's fields and the running totals.
// The caller holds it, so that condensing can pause inside a group and go on with it later.
struct OpenGroup {
  KeptLine row;              // its buffer, grown for a long row, is made once
  std::uint64_t start = 0;   // where that row begins
  std::uint64_t paused = 0;  // while it is held open, where the line left unread begins
  FieldList fields;
  std::size_t key_size = SIZE_MAX;  // leading_key_size() of its row
  Totals totals;
  bool open = false;
};

// Where condensing stopped.
struct RowsDone {
  bool ended = false;  // the rows ran to the end of the input
  // Kept up to date as the rows are read: where the groups written end, at the first row of
  // the group after them, or at the end of the input. Every group before it is complete in
  // the writer, even when condensing ends early, by a failure or by running out of memory.
  std::uint64_t end = 0;
};

// Condenses the rows of READER into OUT: one line per run of
// adjacent rows whose compression keys hold the same texts (blank lines neither start nor end
// a run), each the run's first row with its total columns replaced by the run's totals, up to
// the first run that LIMITS leave out. Leaves the last bytes buffered in OUT. GROUP holds the
// run in hand: when it is open on entry, READER stands where it paused and its rows go on
// there; when LIMITS pause it, it is open on return, its row set aside from READER, and
// GROUP.paused says where the rows are to go on. Returns code::ok, code::input_read,
// code::output_write, code::out_of_memory (a line longer than READER may hold), or
// code::not_number or code::overflow with FAULT set; its line number counts READER's lines as
// following the title row, as they do for a reader that stands just after it.
int condense_rows(LineReader& reader, const RowPlan& plan, TextWriter& out, SumFault& fault,
                  const RowLimits& limits, RowsDone& done, OpenGroup& group);
