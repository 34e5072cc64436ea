#include "textio/line_index.hpp"

#include <bit>

#if defined(RUVENKAL_SSE2)
#include <emmintrin.h>
#endif
#if defined(RUVENKAL_AVX2)
#include <immintrin.h>
#endif

#include "textio/byte_buffer.hpp"

namespace {
void finish(LineIndex& index, std::size_t marks, std::size_t lines) {
  for (std::size_t i = 0; i < LineIndex::k_fields; ++i) index.marks[marks + i] = 0xffff;
  index.mark_count = marks;
  index.lines = lines;
}

// Records the offset AT + each set bit of BITS in OUT from N on, lowest first.
void flatten(std::uint64_t bits, std::size_t at, std::uint16_t* out, std::size_t& n) {
  for (; bits != 0; bits &= bits - 1) {
    out[n++] = static_cast<std::uint16_t>(at + static_cast<std::size_t>(std::countr_zero(bits)));
  }
}

#if defined(RUVENKAL_AVX2)
// The same with the bit instructions of the AVX2 level: the first STEP bits with no branch at
// all, a loop only past them, so that the number of bits, which changes from one 64 bytes to
// the next, is not guessed at each time. Up to STEP - 1 entries past the last one recorded are
// written, with no meaning. TZCNT gives 64 for no bit, where std::countr_zero() tests for none
// first, which the compiler turns into a branch after every entry.
template <int step>
[[RUVENKAL_AVX2_CODE]] inline void flatten_counted(std::uint64_t bits, std::size_t at,
                                                   std::uint16_t* out, std::size_t& n) {
  std::uint16_t* next = out + n;
  const auto count = static_cast<std::size_t>(std::popcount(bits));
  n += count;
  for (std::size_t done = 0;; done += step, next += step) {
    for (int i = 0; i < step; ++i) {
      next[i] = static_cast<std::uint16_t>(at + _tzcnt_u64(bits));
      bits = _blsr_u64(bits);
    }
    if (done + step >= count) break;
  }
}
#endif

#if defined(RUVENKAL_SSE2)
// A bit for each of the 64 bytes at P that holds C, the first byte's lowest.
inline std::uint64_t bytes_equal(const __m128i chunk[4], char c) {
  const __m128i wanted = _mm_set1_epi8(c);
  std::uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk[i], wanted)));
    bits |= std::uint64_t{mask} << (16 * i);
  }
  return bits;
}
#endif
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
// The index of 64 bytes a step, whose masks of TAB, LF and CR CODE(at, tab, lf, cr) sets and
// whose bits CODE.record<STEP>(bits, at, out, n) records as flatten() does (STEP: how many
// entries the AVX2 code writes at once, with no branch: 8 marks, 2 line ends).
template <class Code>
[[gnu::always_inline]] inline void index_by_masks(const char* p, std::size_t size, LineIndex& index,
                                                  Code code) {
  // The last step reads up to 64 bytes past SIZE, which a reader's unread() allows.
  static_assert(ByteBuffer::covers(64));
  std::size_t marks = 0, lines = 0;
  std::uint64_t carried = 0;  // the chunk before ended in the CR of a CR LF
  for (std::size_t at = 0; at < size; at += 64) {
    std::uint64_t tab, lf, cr;
    code(p + at, tab, lf, cr);
    const std::size_t left = size - at;
    const std::uint64_t valid = left >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
    tab &= valid;
    lf &= valid;
    cr &= valid;
    // A CR counts as a line end when a LF follows it, the first byte of the next chunk too.
    const bool lf_next = left > 64 && p[at + 64] == '\n';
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
    code.template record<8>(delimiters, at, index.marks.data(), marks);
    code.template record<2>(ends, at, index.ends.data(), lines);
    if (stray != 0 || (lines == 0 && at + 64 >= LineIndex::k_longest)) break;
  }
  if (lines == 0) marks = 0;
  finish(index, marks, lines);
}
}  // namespace

#if defined(RUVENKAL_SSE2)
namespace {
// The masks of the 64 bytes at AT, in four vectors.
struct Sse2Code {
  void operator()(const char* at, std::uint64_t& tab, std::uint64_t& lf, std::uint64_t& cr) const {
    __m128i chunk[4];
    for (int i = 0; i < 4; ++i) {
      chunk[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
    }
    tab = bytes_equal(chunk, '\t');
    lf = bytes_equal(chunk, '\n');
    cr = bytes_equal(chunk, '\r');
  }
  template <int>
  void record(std::uint64_t bits, std::size_t at, std::uint16_t* out, std::size_t& n) const {
    flatten(bits, at, out, n);
  }
};
}  // namespace

void index_lines_sse2(const char* p, std::size_t size, LineIndex& index) {
  index_by_masks(p, size, index, Sse2Code{});
}
#endif

#if defined(RUVENKAL_AVX2)
namespace {
[[RUVENKAL_AVX2_CODE]] inline std::uint64_t bytes_equal(__m256i low, __m256i high, char c) {
  const __m256i wanted = _mm256_set1_epi8(c);
  const auto low_bits =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted)));
  const auto high_bits =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted)));
  return low_bits | std::uint64_t{high_bits} << 32;
}
// The masks of the 64 bytes at AT, in two vectors.
struct Avx2Code {
  [[RUVENKAL_AVX2_CODE]] void operator()(const char* at, std::uint64_t& tab, std::uint64_t& lf,
                                         std::uint64_t& cr) const {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    tab = bytes_equal(low, high, '\t');
    lf = bytes_equal(low, high, '\n');
    cr = bytes_equal(low, high, '\r');
  }
  template <int step>
  [[RUVENKAL_AVX2_CODE]] void record(std::uint64_t bits, std::size_t at, std::uint16_t* out,
                                     std::size_t& n) const {
    flatten_counted<step>(bits, at, out, n);
  }
};
}  // namespace

[[RUVENKAL_AVX2_CODE]] void index_lines_avx2(const char* p, std::size_t size, LineIndex& index) {
  index_by_masks(p, size, index, Avx2Code{});
}
#endif
