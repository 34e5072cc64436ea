#pragma once

#include <cstdint>
#include <string_view>

#include "codes.hpp"
#include "summation/row_walk.hpp"
#include "summation/summarize.hpp"
#include "textio/line_reader.hpp"
#include "textio/simd_level.hpp"

// The row loop: the rows of a reader, up to a stop, taken by the rules of take_row() into a
// target, which says what joining and beginning a group do (condense_rows() writes groups out;
// a range's first group is added up apart, see range_value.cpp). Rows are walked from the line
// index where it pays, and read line by line where it does not; the code of the processor's
// level is chosen here, once for each call, and the loop built for each level.

// Reads the lines of READER that begin before STOP, counting them in READ (READ.ended once the
// input has ended), and takes each one by the rules of take_row() into TARGET, until TARGET
// returns anything but code::ok, which is returned then. TARGET.group's fields follow its row
// wherever the reader's buffer moves it. WALK, when given, takes the whole lines it can from
// the index first (see walk_rows()), where WALKED, with take_row()'s COUNT: the rows read line
// by line, the slower lane, have their cells added by the loop of any count, in less code.
// READER and READ are TARGET's own (the walk reads them there): passed apart as well, the
// line-by-line loop keeps them at hand (read from TARGET, the portable loop, which never walks,
// took 10-28 instructions a row more). Returns code::ok at STOP or at the input's end, or a
// failure code (see LineReader::read_line, which reads with LEVEL).
template <SimdLevel level, int count, bool walked, class Target>
inline int read_rows(LineReader& reader, std::uint64_t stop, RowsRead& read, Target& target,
                     RowWalk* walk) {
  for (std::uint64_t at;;) {
    if constexpr (walked) {
      if (int result = walk_rows<level, count>(stop, *walk, target)) return result;
    }
    if ((at = reader.position()) >= stop) break;
    std::string_view line;
    int got = reader.read_line<level>(line);
    follow_row(target.group);
    if (got < 0) return got;
    if (got == 0) {
      read.ended = true;
      break;
    }
    ++read.lines;
    LineRow<level> row{line, at, target.scratch};
    if (int result = take_row<0>(row, target)) return result;
  }
  return code::ok;
}

// read_rows() with a walk where the plan and level allow one.
template <SimdLevel level, int count, class Target>
inline int rows_at_level(LineReader& reader, std::uint64_t stop, RowsRead& read, Target& target) {
  if (!walks<level>(target.plan)) {
    return read_rows<level, count, false>(reader, stop, read, target, nullptr);
  }
  RowWalk walk{reader.line_index()};
  return read_rows<level, count, true>(reader, stop, read, target, &walk);
}

// The loop of each level, flattened: every call in it (split, the key compare, the number
// scans) is inlined into it, which the inliner's own budget does not always do across files.
// The AVX2 one is compiled for that target, so that its searches' AVX2 code is inlined too.
// TARGET is copied into each: held in the loop's own frame, what it refers to is known to stay
// put while the rows are taken.
template <SimdLevel level, class Target>
[[gnu::flatten]] int rows_flat(LineReader& reader, std::uint64_t stop, RowsRead& read,
                               Target target) {
  return rows_at_level<level, 0>(reader, stop, read, target);
}
#if defined(RUVENKAL_AVX2)
// COUNT, when not 0, is the number of totals, known to the compiler: the loop that adds a
// row's cells is unrolled.
template <int count, class Target>
[[gnu::flatten, RUVENKAL_AVX2_CODE]] int rows_avx2(LineReader& reader, std::uint64_t stop,
                                                   RowsRead& read, Target target) {
  return rows_at_level<SimdLevel::avx2, count>(reader, stop, read, target);
}
#endif

// Takes the rows of READER that begin before STOP into TARGET, as read_rows() does (READER and
// READ are TARGET's), with the code of simd_level(). One and two totals, the most common, have
// loops of their own at AVX2, for every target: where a table has few groups, a range's head
// rows (range_value.cpp) are nearly all of its rows.
template <class Target>
int take_rows(LineReader& reader, std::uint64_t stop, RowsRead& read, const Target& target) {
  switch (simd_level()) {
#if defined(RUVENKAL_AVX2)
    case SimdLevel::avx2: {
      const int count = target.plan.sums.count;
      if (count == 2) return rows_avx2<2>(reader, stop, read, target);
      if (count == 1) return rows_avx2<1>(reader, stop, read, target);
      return rows_avx2<0>(reader, stop, read, target);
    }
#endif
#if defined(RUVENKAL_SSE2)
    case SimdLevel::sse2:
      return rows_flat<SimdLevel::sse2>(reader, stop, read, target);
#endif
    default:
      return rows_flat<SimdLevel::portable>(reader, stop, read, target);
  }
}
