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
#include "textio/text_writer.hpp"

// The row loop's fast lane: the whole lines the reader holds are indexed a block at a time
// (see LineIndex), and a row with every field asked for is taken straight from the index:
// compared with the open group on its leading keys, added to it, or made the next group, with
// no search of its own. Every other row (blank, short, or compared field by field) goes the
// way each_row() hands it on, so that the rules live in one place.

// A row's fields, as field_text() finds them in an index: field I ends where ENDS[I - 1] is,
// and begins after the one before, the first at START. Only for a row with every field asked
// for.
template <SimdLevel level_>
struct IndexedRow {
  static constexpr SimdLevel level = level_;  // the code its cells are read with
  const char* base;                           // the block's first byte
  std::size_t start;
  const std::uint16_t* ends;
  std::string_view field_text(std::size_t index) const {
    const std::size_t from = index == 1 ? start : ends[index - 2] + std::size_t{1};
    return {base + from, ends[index - 1] - from};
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

// Condenses the whole lines READER holds that begin before STOP, a block at a time, as
// condense_rows() does: a row that joins GROUP is handed to ON_JOIN(fields), an IndexedRow, to
// be added; with OUT, a row with other keys closes GROUP into OUT and opens it anew, its row
// then handed to ON_JOIN too; ON_ROW(line, at) takes every other row, as each_row() would hand
// it (see above), and without OUT each row that does not join. Leaves the reader where a line
// is not whole, or holds a CR of its own, or where the rows are too long for an index to pay
// (and, for a while, where they were): read_line() takes those. The index is made with the
// code of LEVEL.
// Returns code::ok, or the first failure (or other code ON_ROW or ON_JOIN return), its row
// delivered.
template <SimdLevel level, class OnRow, class OnJoin>
int walk_rows(LineReader& reader, const RowPlan& plan, std::uint64_t stop, OpenGroup& group,
              TextWriter* out, RowsRead& read, RowWalk& walk, OnRow& on_row, OnJoin& on_join) {
  if (walk.plain > 0) {
    --walk.plain;
    return code::ok;
  }
  LineIndex& index = walk.index;
  const std::size_t widest = plan.widest, keys = plan.keys.widest;
  // The open group's leading keys, as the rows are compared with them.
  std::size_t key_size = SIZE_MAX;
  const char* key_text = nullptr;
  auto see_group = [&] {
    key_size = group.open ? group.key_size : SIZE_MAX;
    key_text = group.row.text.data();
  };
  see_group();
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
    // Where the line that ends at END is followed by the next.
    const auto after = [base](std::size_t end) { return end + 1 + (base[end] == '\r'); };
    // The lines that begin before STOP: all of them, but where it falls inside the block.
    const std::size_t most = std::min<std::uint64_t>(stop - origin, SIZE_MAX);
    std::size_t lines = index.lines;
    if (most <= index.ends[lines - 1]) {
      lines = 1;
      while (lines < index.lines && after(index.ends[lines - 1]) < most) ++lines;
    }
    std::size_t first = 0;  // the row's first mark
    std::size_t start = 0;
    for (std::size_t r = 0; r < lines; ++r) {
      const std::size_t end = index.ends[r];
      const std::size_t next = after(end);
      ++read.lines;
      std::size_t last = first;  // its line end's mark, once found
      if (start != end) {
        const std::string_view line(base + start, end - start);
        const std::size_t wanted =
            marks[first + widest - 1];  // where its last field asked for ends
        const IndexedRow<level> fields{base, start, marks + first};
        int result;
        if (wanted <= end && marks[first + keys - 1] - start == key_size &&
            same_held<level>(base + start, key_text, key_size)) {
          result = on_join(fields);
          last = first + widest - 1;
        } else if (out == nullptr || (group.open && key_size == SIZE_MAX) || wanted > end ||
                   (wanted == end && base[end - 1] == '\t')) {
          // Keys to compare field by field, fields missing, or a last field asked for that the
          // final TAB does not open.
          result = on_row(line, origin + start);
          see_group();
        } else {
          close_group(group, plan, *out);
          if (out->failed()) {
            reader.pass(next);
            return code::output_write;
          }
          open_group_by(line, origin + start, read.lines - 1, plan, reader, group,
                        [&](FieldList& fields, const char*) {
                          fields.take<level>(line, marks + first, start, widest);
                        });
          see_group();
          result = on_join(fields);
          last = first + widest - 1;
        }
        if (result != code::ok) {
          reader.pass(next);
          return result;
        }
      }
      while (marks[last] != end) ++last;
      first = last + 1;
      start = next;
    }
    reader.pass(start);
  }
}
