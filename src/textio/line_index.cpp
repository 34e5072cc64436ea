#include "textio/line_index.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>

#include "textio/byte_buffer.hpp"
#include "textio/simd_code.hpp"

namespace {
void finish(LineIndex& index, std::size_t marks, std::size_t lines) {
  for (std::size_t i = 0; i < LineIndex::k_fields; ++i) index.marks[marks + i] = 0xffff;
  index.mark_count = marks;
  index.lines = lines;
}
}  // namespace

void index_lines_plain(const char* p, std::size_t size, LineIndex& index) {
  std::size_t marks = 0, lines = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (lines == 0 && i == LineIndex::k_longest) break;
    const char c = p[i];
    if (c == '\t') {
      index.marks[marks++] = static_cast<std::uint16_t>(i);
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && (i + 1 == size || p[i + 1] != '\n')) break;
      index.marks[marks++] = index.ends[lines++] = static_cast<std::uint16_t>(i);
      i += c == '\r';
    }
  }
  if (lines == 0) marks = 0;
  finish(index, marks, lines);
}

namespace {
// A bit for each of the 64 bytes at AT that holds C, the first byte's lowest, by CODE.
template <class Code>
inline std::uint64_t bytes_equal(const char* at, char c) {
  std::uint64_t bits = 0;
  for (std::ptrdiff_t i = 0; i < 64; i += Code::width) {
    bits |= Code::bits(Code::equal(at + i, c)) << i;
  }
  return bits;
}

// The index of 64 bytes a step written once over a level's primitives, CODE (see
// simd_code.hpp), whose record<STEP>() writes up to STEP entries at once with no branch: 8
// marks, 2 line ends.
template <class Code>
[[gnu::always_inline]] inline void index_by_masks(const char* p, std::size_t size,
                                                  LineIndex& index) {
  // The last step reads up to 64 bytes past SIZE, which a reader's unread() allows.
  static_assert(ByteBuffer::covers(64));
  std::size_t marks = 0, lines = 0;
  std::uint64_t carried = 0;  // the chunk before ended in the CR of a CR LF
  // The 64 bytes at AT, of which VALID marks those of the span, LF_NEXT whether the byte after
  // them is a LF of the span. False where the index ends in them.
  const auto step = [&](std::size_t at, std::uint64_t valid, bool lf_next) {
    const std::uint64_t tab = bytes_equal<Code>(p + at, '\t') & valid;
    const std::uint64_t lf = bytes_equal<Code>(p + at, '\n') & valid;
    const std::uint64_t cr = bytes_equal<Code>(p + at, '\r') & valid;
    // A CR counts as a line end when a LF follows it, the first byte of the next chunk too.
    const std::uint64_t cr_lf = cr & ((lf >> 1) | std::uint64_t{lf_next} << 63);
    std::uint64_t ends = cr_lf | (lf & ~(cr_lf << 1) & ~carried);
    std::uint64_t delimiters = tab | ends;
    carried = cr_lf >> 63;
    // Any other CR ends the index before it.
    const std::uint64_t stray = cr & ~cr_lf;
    if (stray != 0) {
      const std::uint64_t before = (stray & (0 - stray)) - 1;
      ends &= before;
      delimiters &= before;
    }
    Code::template record<8>(delimiters, at, index.marks.data(), marks);
    Code::template record<2>(ends, at, index.ends.data(), lines);
    return stray == 0 && (lines != 0 || at + 64 < LineIndex::k_longest);
  };
  // Every 64 bytes that the span goes on after, with no test of where it ends; then its last.
  std::size_t at = 0;
  while (at + 64 < size && step(at, ~std::uint64_t{0}, p[at + 64] == '\n')) at += 64;
  // Stopped short of the last 64 bytes only where the index ends before them.
  if (at + 64 >= size && at < size) {
    const std::size_t left = size - at;
    step(at, left == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1, false);
  }
  if (lines == 0) marks = 0;
  finish(index, marks, lines);
}
}  // namespace

// Each level's index, a specialisation each: an ordinary function, where an instantiation
// would be a COMDAT that the Windows linker warns of once the row loop has inlined it. That of
// a level that needs a target of its own is compiled for it, and so inlines its primitives.
template <>
void index_lines<SimdLevel::portable>(const char* p, std::size_t size, LineIndex& index) {
  index_by_masks<PortableCode>(p, size, index);
}
#if defined(RUVENKAL_SSE2)
template <>
void index_lines<SimdLevel::sse2>(const char* p, std::size_t size, LineIndex& index) {
  index_by_masks<Sse2Code>(p, size, index);
}
#endif
#if defined(RUVENKAL_AVX2)
template <>
[[RUVENKAL_AVX2_CODE, gnu::flatten]] void index_lines<SimdLevel::avx2>(const char* p,
                                                                       std::size_t size,
                                                                       LineIndex& index) {
  index_by_masks<Avx2Code>(p, size, index);
}
#endif
