#pragma once

#include "textio/simd_avx2.hpp"
#include "textio/simd_level.hpp"
#include "textio/simd_portable.hpp"
#include "textio/simd_sse2.hpp"

// The primitives of each level this build holds, one struct of static members per level, in a
// file of its own (simd_portable.hpp, simd_sse2.hpp, simd_avx2.hpp): the searches, the line
// index, the key compare and the taking of fields from an index are written once over them.
// A level's primitives, Code:
//   level, width   its SimdLevel; how many bytes a chunk holds
//   Below          the level whose code takes a span shorter than a chunk (void: bytes)
//   Mask           marks some bytes of a chunk; first(m) is the place of the first one,
//                  rest(m) m without it, from(n) the bytes from N on, bits(m) a bit a byte
//   equal(at, c), either(at, a, b), same(a, b)
//                  the bytes of the chunk at AT that are C, or A or B; those of the chunks
//                  at A and at B that are the same
//   record<step>(bits, at, out, n)   the place of each set bit, as LineIndex wants them
//   offsets(next, ends, from)        four fields' ends taken from an index (FieldList::take)
//   long_spans     whether the long search for a line end runs at this level (else memchr),
//                  with line_ends(at), any_line_end(at): the LF and CR of a chunk; whether 4
//                  chunks hold one
//   any_equal(at, c)                 whether 16 chunks hold the byte C, for the search of a
//                  read for 0x1A where the level's entry in line_end.cpp uses it
//   number_vectors whether number cells of 9 to 16 bytes are read in one vector, with
//                  digits<point>(p, size, value, after, marks) (see number_scan.hpp); else in
//                  two words
// None takes or gives a vector, so that code compiled for no target in particular may call
// those of a level that needs one (AVX2): the attribute cannot be put on one instantiation of
// a template alone, so the code written over the levels carries none, and its calls are
// inlined only into code compiled for that target: the level's flattened row loop, or an
// entry the level's attribute marks (its explicit specialisation in line_end.cpp and
// line_index.cpp). Called from anywhere else, they still give the same answers, a call a
// chunk.
// A new level is its primitives file and its line here, with its name in SimdLevel and
// choose_simd(), its features in CpuFeatures, its place in tests/support/simd_levels.hpp, the
// entries its target marks (above), and the row loop built for it.
template <SimdLevel level>
struct SimdCodeOf;
template <>
struct SimdCodeOf<SimdLevel::portable> {
  using type = PortableCode;
};
#if defined(RUVENKAL_SSE2)
template <>
struct SimdCodeOf<SimdLevel::sse2> {
  using type = Sse2Code;
};
#endif
#if defined(RUVENKAL_AVX2)
template <>
struct SimdCodeOf<SimdLevel::avx2> {
  using type = Avx2Code;
};
#endif

template <SimdLevel level>
using SimdCode = typename SimdCodeOf<level>::type;
