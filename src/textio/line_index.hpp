#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "textio/simd_level.hpp"

// Where the TABs and line ends of a run of whole lines stand, found in one pass over their
// bytes before any row is looked at, so that the rows are then walked from two small arrays
// with no search of their own. A line ends at its LF, or at the CR of its CR LF; a line with
// any other CR is not indexed, nor is any after it: such a line is for the line reader, which
// drops its CRs.
struct LineIndex {
  // The most bytes one index covers: the offsets fit in 16 bits, and the block with the part of
  // the arrays its lines fill (a few KiB for rows of a few fields) stays in the first-level
  // cache. Each block costs the walk a setting-up of its own: at 4 KiB, 1-3 instructions a row.
  static constexpr std::size_t k_block = 16384;
  // How many fields a row walked from an index may be read to, at most: marks has that many
  // entries past its last that stand past every line end, so that a row's first fields are
  // looked up with no test of the array's size.
  static constexpr std::size_t k_fields = 64;
  // See index_lines().
  static constexpr std::size_t k_longest = 256;

  // The offset of every TAB and every line end, in order, then k_fields past any offset (room
  // too for entries written past the last while they are found).
  std::array<std::uint16_t, k_block + k_fields> marks;
  // The offset of every line end, in order: ends[0, lines) (and room for entries written past
  // the last while they are found).
  std::array<std::uint16_t, k_block + 8> ends;
  std::size_t mark_count = 0;
  std::size_t lines = 0;
};

// Indexes the whole lines at the start of [P, P + SIZE), SIZE at most LineIndex::k_block, into
// INDEX: those that end before SIZE and before any CR that does not precede a LF (a CR last in
// the span counts as one). Gives up, with no line indexed, when the first k_longest bytes hold
// no line end: rows that long are read faster line by line. The 64 bytes from P + SIZE must
// be readable. Byte at a time: the reference for the code of each level.
void index_lines_plain(const char* p, std::size_t size, LineIndex& index);

// The same with the code of LEVEL, 64 bytes a step (see simd_code.hpp), which this build holds.
template <SimdLevel level>
void index_lines(const char* p, std::size_t size, LineIndex& index);
