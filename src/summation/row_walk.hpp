#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codes.hpp"
#include "summation/summarize.hpp"
#include "textio/fields.hpp"
#include "textio/line_index.hpp"
#include "textio/line_reader.hpp"
#include "textio/same_bytes.hpp"

// The row loop's fast lane: the whole lines the reader holds are indexed a block at a time
// (see LineIndex), and each row is taken from the index, with no search of its own, by the
// rules every row goes by (take_row()). A row the index cannot stand for (fields missing, a
// final TAB, keys compared field by field) is handed to them as the line it is.

// A row's cells as the index finds them: field I ends where ENDS[I - 1] is, and begins after
// the one before, the first at START, in the block at BASE. Only for a row with every field
// asked for.
template <SimdLevel level_>
struct IndexedCells {
  static constexpr SimdLevel level = level_;  // the code its cells are read with
  const char* base;                           // the block's first byte
  std::size_t start;
  const std::uint16_t* ends;
  std::string_view field_text(std::size_t index) const {
    const std::size_t from = index == 1 ? start : ends[index - 2] + std::size_t{1};
    return {base + from, ends[index - 1] - from};
  }
};

// A row as the index finds it: the line at [START, END) of the block at BASE, which is ORIGIN
// in the file, its fields as IndexedCells tells them. WANTED is where the last field asked for
// ends (past END when the line lacks it).
template <SimdLevel level>
struct IndexedRow {
  const char* base;
  std::size_t start, end;
  const std::uint16_t* ends;
  std::size_t wanted;
  std::uint64_t origin;

  std::string_view line() const { return {base + start, end - start}; }

  bool blank() const { return start == end; }
  // Whether the row holds the keys of GROUP's row, from their bytes: those of a row with every
  // field asked for, the keys leading both rows.
  bool same_keys(const OpenGroup& group, const RowPlan& plan) const {
    return ends[plan.keys.widest - 1] - start == group.key_size && group.open && wanted <= end &&
           same_held<level>(base + start, group.row.text.data(), group.key_size);
  }
  // Whether the index stands for the row beside GROUP: the row has every field asked for, the
  // last one not the text after a final TAB (which opens no field), and GROUP's keys, if it is
  // open, are compared by their bytes.
  bool stands(const OpenGroup& group) const {
    return (wanted < end || (wanted == end && base[end - 1] != '\t')) &&
           !(group.open && group.key_size == SIZE_MAX);
  }
  LineRow<level> line_form(FieldList& fields) const { return {line(), origin + start, fields}; }
  // Apart from the rest, so that the cells are read with nothing else of the row in hand.
  IndexedCells<level> cells() const { return {base, start, ends}; }
  // Opens GROUP on the row, after LINES_BEFORE lines, its fields taken from the index, as
  // open_group_by() does.
  template <int count = 0>
  void open(const RowPlan& plan, LineReader& reader, OpenGroup& group,
            std::int64_t lines_before) const {
    const std::string_view text = line();
    const std::uint16_t* marks = ends;
    const std::size_t from = start, widest = plan.widest;
    open_group_by<count>(text, origin + start, lines_before, plan, reader, group,
                         [text, marks, from, widest](FieldList& fields, const char*) {
                           fields.take<level>(text, marks, from, widest);
                         });
  }
};

// Whether rows condensed by PLAN with the code of LEVEL are walked from an index: their keys
// lead every row, they are read no further than an index looks up, and the level has vector
// code for the index (made a byte at a time, it costs more than the line-by-line searches of
// whole words).
template <SimdLevel level>
inline bool walks(const RowPlan& plan) {
  return level != SimdLevel::portable && plan.indexed && plan.keys.leading && plan.widest >= 1 &&
         plan.widest <= LineIndex::k_fields;
}

// What walk_rows() works with beside the rows, from one call to the next.
struct RowWalk {
  // The reader's (LineReader::line_index()): the row loop's frame then holds none of it.
  LineIndex& index;
  // After rows too long for the walk, lines are read one at a time for a while before it is
  // tried again: 64 lines, twice as many after each try in a row that finds them too long, so
  // that a table of long rows soon pays nothing for the tries.
  int plain = 0;  // lines still to read so
  int pause = 32;
};

// Takes the whole lines TARGET.reader holds that begin before STOP, a block at a time, by the
// rules of take_row() into TARGET (which has the members take_row() names), counting them in
// TARGET.read.
// Leaves the reader where a line is not whole, or holds a CR of its own, or where the rows
// are too long for an index to pay (and, for a while, where they were): read_line() takes
// those. The index is made with the code of LEVEL; COUNT is take_row()'s.
// Returns code::ok, or the first other code TARGET returns, its row delivered.
template <SimdLevel level, int count, class Target>
int walk_rows(std::uint64_t stop, RowWalk& walk, Target& target) {
  if (walk.plain > 0) {
    --walk.plain;
    return code::ok;
  }
  LineReader& reader = target.reader;
  RowsRead& read = target.read;
  LineIndex& index = walk.index;
  const std::size_t widest = target.plan.widest;
  for (;;) {
    const std::string_view bytes = reader.unread();
    const std::uint64_t origin = reader.position();
    if (origin >= stop) return code::ok;
    index_lines<level>(bytes.data(), std::min(bytes.size(), LineIndex::k_block), index);
    if (index.lines == 0) {
      if (bytes.size() >= LineIndex::k_longest) {
        walk.pause = std::min(2 * walk.pause, 1 << 16);
        walk.plain = walk.pause;
      }
      return code::ok;
    }
    walk.pause = 32;
    const char* base = bytes.data();
    const std::uint16_t* marks = index.marks.data();
    // Where the line that ends at END is followed by the next. END is a LF (0x0a) or the CR
    // (0x0d) of a CR LF, which its low bit tells apart with no compare.
    const auto after = [base](std::size_t end) {
      return end + 1 + static_cast<std::size_t>(base[end] & 1);
    };
    // The lines that begin before STOP: all of them, but where it falls inside the block.
    const std::size_t most = std::min<std::uint64_t>(stop - origin, SIZE_MAX);
    std::size_t lines = index.lines;
    if (most <= index.ends[lines - 1]) {
      lines = 1;
      while (lines < index.lines && after(index.ends[lines - 1]) < most) ++lines;
    }
    std::size_t first = 0;  // the row's first mark
    std::size_t start = 0;
    // The line ends by a pointer, and the lines left counted down: beside the rules of a row,
    // the loop's own values are kept in memory, where these step and end the loop in fewer
    // instructions than an index and its bound.
    const std::uint16_t* line_end = index.ends.data();
    for (std::size_t left = lines; left != 0; --left, ++line_end) {
      const std::size_t end = *line_end;
      const std::size_t next = after(end);
      ++read.lines;
      const std::size_t wanted = marks[first + widest - 1];
      IndexedRow<level> row{base, start, end, marks + first, wanted, origin};
      // The next row's first mark, one past this one's line end mark, which lies past the
      // marks of the fields asked for where it has them all. Counted as the one past it, it
      // is the value the next row takes, with no step after the search (one store less).
      std::size_t after_last = (wanted <= end ? first + widest - 1 : first) + 1;
      while (marks[after_last - 1] != end) ++after_last;
      first = after_last;
      start = next;
      if (int result = take_row<count>(row, target); result != code::ok) {
        reader.pass(next);
        return result;
      }
    }
    reader.pass(start);
  }
}
