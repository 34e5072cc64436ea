#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "textio/simd_level.hpp"
#include "textio/simd_sse2.hpp"

#if defined(RUVENKAL_AVX2)
#include <immintrin.h>

// The shuffles of the number code: align[SIZE] moves SIZE bytes from the start of a vector to
// its end, zeros before them; drop[K] takes out byte K, moving those below it up one, a zero
// first.
struct NumberVectors {
  alignas(16) std::int8_t align[17][16];
  alignas(16) std::int8_t drop[16][16];
};
inline constexpr NumberVectors k_number_vectors = [] {
  NumberVectors t{};
  for (int size = 0; size <= 16; ++size) {
    for (int i = 0; i < 16; ++i) {
      t.align[size][i] = static_cast<std::int8_t>(i < 16 - size ? -128 : i - (16 - size));
    }
  }
  for (int k = 0; k < 16; ++k) {
    for (int i = 0; i < 16; ++i) {
      t.drop[k][i] = static_cast<std::int8_t>(i == 0 ? -128 : i <= k ? i - 1 : i);
    }
  }
  return t;
}();

// The primitives of the AVX2 level (with BMI1 and BMI2): 32 bytes a chunk, a bit a byte in
// the mask. Each is compiled for that target on its own (see simd_level.hpp). Those that the
// code written over the levels calls take and give no vector (see simd_code.hpp); load(),
// mask() and the like are for the primitives here alone.
struct Avx2Code {
  static constexpr SimdLevel level = SimdLevel::avx2;
  using Below = Sse2Code;
  static constexpr std::ptrdiff_t width = 32;
  using Mask = unsigned;

  [[RUVENKAL_AVX2_CODE, gnu::always_inline]] static __m256i load(const char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  }
  [[RUVENKAL_AVX2_CODE, gnu::always_inline]] static __m128i vector(const std::int8_t* table) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(table));
  }
  [[RUVENKAL_AVX2_CODE, gnu::always_inline]] static Mask mask(__m256i bytes) {
    return static_cast<Mask>(_mm256_movemask_epi8(bytes));
  }
  [[RUVENKAL_AVX2_CODE, gnu::always_inline]] static __m256i equals(const char* at, __m256i wanted) {
    return _mm256_cmpeq_epi8(load(at), wanted);
  }

  [[RUVENKAL_AVX2_CODE]] static Mask equal(const char* at, char c) {
    return mask(equals(at, _mm256_set1_epi8(c)));
  }
  [[RUVENKAL_AVX2_CODE]] static Mask either(const char* at, char a, char b) {
    const __m256i bytes = load(at);
    return mask(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(a)),
                                _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(b))));
  }
  [[RUVENKAL_AVX2_CODE]] static Mask same(const char* a, const char* b) {
    return mask(_mm256_cmpeq_epi8(load(a), load(b)));
  }

  static constexpr Mask from(std::ptrdiff_t n) { return ~0u << n; }
  static std::ptrdiff_t first(Mask marks) { return std::countr_zero(marks); }
  static constexpr Mask rest(Mask marks) { return marks & (marks - 1); }
  static std::uint64_t bits(Mask marks) { return marks; }

  // As PortableCode::record(), but the first STEP bits with no branch at all, a loop only past
  // them, so that the number of bits, which changes from one 64 bytes to the next, is not
  // guessed at each time. Up to STEP - 1 entries past the last one recorded are written, with
  // no meaning. TZCNT gives 64 for no bit, where std::countr_zero() tests for none first, which
  // the compiler turns into a branch after every entry. The bits left are taken before the
  // place of the lowest is counted: BITS then ends with that count, which can be written over
  // it, where a count into another register must first zero that one (some processors wait for
  // its old value), an instruction more an entry.
  template <int step>
  [[RUVENKAL_AVX2_CODE]] static void record(std::uint64_t bits, std::size_t at, std::uint16_t* out,
                                            std::size_t& n) {
    std::uint16_t* next = out + n;
    const auto count = static_cast<std::size_t>(std::popcount(bits));
    n += count;
    for (std::size_t done = 0;; done += step, next += step) {
      for (int i = 0; i < step; ++i) {
        const std::uint64_t rest = _blsr_u64(bits);
        next[i] = static_cast<std::uint16_t>(at + _tzcnt_u64(bits));
        bits = rest;
      }
      if (done + step >= count) break;
    }
  }
  // As PortableCode::offsets(), the four in one vector.
  [[RUVENKAL_AVX2_CODE]] static void offsets(std::size_t* next, const std::uint16_t* ends,
                                             std::size_t from) {
    const __m256i shift = _mm256_set1_epi64x(static_cast<long long>(1 - from));
    const __m256i at =
        _mm256_cvtepu16_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ends)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(next), _mm256_add_epi64(at, shift));
  }

  // Number cells of 9 to 16 bytes are read in one vector: see number_scan.hpp.
  static constexpr bool number_vectors = true;
  // As word_digits() and pair_digits() (number_scan.hpp), for SIZE from 1 to 16: the bytes
  // moved to the end of one vector by a shuffle, tested and turned into a number at once.
  // MARKS(odd, first, sign, mark) is take_marks() for the bytes ODD marks, a bit a byte of the
  // vector, FIRST the cell's first; VALUE is the digits' number and AFTER, when there is a
  // point, the digits after it.
  template <bool point, class Marks>
  [[RUVENKAL_AVX2_CODE]] static bool digits(const char* p, std::size_t size, std::uint64_t& value,
                                            std::size_t& after, Marks marks) {
    const __m128i zeros = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    // Less '0' by XOR, then moved to the end: the leading bytes are digits 0.
    __m128i x =
        _mm_shuffle_epi8(_mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), zeros),
                         vector(k_number_vectors.align[size]));
    const auto lead = static_cast<unsigned>(16 - size);
    const auto digit_bytes =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(x, nine), nine)));
    const unsigned odd = digit_bytes ^ 0xffff;
    if (__builtin_expect(odd != 0, point)) {
      bool sign;
      std::uint32_t mark;
      if (!marks(odd, 1u << lead, sign, mark)) return false;
      // Dropping the sign's byte moves only zero bytes: it reads as a 0.
      if (sign) x = _mm_shuffle_epi8(x, vector(k_number_vectors.drop[lead]));
      if (mark != 0) {
        const auto place = static_cast<unsigned>(std::countr_zero(mark));
        x = _mm_shuffle_epi8(x, vector(k_number_vectors.drop[place]));
        after = 15 - place;
      }
    }
    const __m128i pairs = _mm_maddubs_epi16(x, _mm_set1_epi16(0x010a));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
    const __m128i eights =
        _mm_madd_epi16(_mm_packus_epi32(fours, fours), _mm_set1_epi32(0x00012710));
    const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
    value = (both & 0xffffffff) * 100000000 + (both >> 32);
    return true;
  }

  // The long-span searches of simd_code.hpp run at this level: they beat memchr here.
  static constexpr bool long_spans = true;

  // The LF and CR of the chunk at AT. A byte is LF or CR exactly when it equals the entry its
  // low four bits pick from a table that holds LF at 0x0a, CR at 0x0d and 0xff elsewhere (a
  // byte with its high bit set picks 0): one shuffle and one compare, where two compares would
  // need an OR.
  [[RUVENKAL_AVX2_CODE, gnu::always_inline]] static __m256i line_end_bytes(const char* at) {
    const __m256i table =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, '\n', -1, -1, '\r', -1, -1,  //
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, '\n', -1, -1, '\r', -1, -1);
    const __m256i bytes = load(at);
    return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, bytes), bytes);
  }
  [[RUVENKAL_AVX2_CODE]] static Mask line_ends(const char* at) { return mask(line_end_bytes(at)); }
  // Whether the 4 chunks at AT hold an LF or a CR, with one test.
  [[RUVENKAL_AVX2_CODE]] static bool any_line_end(const char* at) {
    const __m256i any =
        _mm256_or_si256(_mm256_or_si256(line_end_bytes(at), line_end_bytes(at + 32)),
                        _mm256_or_si256(line_end_bytes(at + 64), line_end_bytes(at + 96)));
    return !_mm256_testz_si256(any, any);
  }
  // Whether the 16 chunks at AT hold the byte C, with one test.
  [[RUVENKAL_AVX2_CODE]] static bool any_equal(const char* at, char c) {
    const __m256i wanted = _mm256_set1_epi8(c);
    __m256i any = equals(at, wanted);
    for (int i = 1; i < 16; ++i) any = _mm256_or_si256(any, equals(at + 32 * i, wanted));
    return !_mm256_testz_si256(any, any);
  }
};
#endif
