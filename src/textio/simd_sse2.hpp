/*
 * Compares text 16 bytes at a time and turns each vector result into an integer mask that the
 * other helpers walk bit by bit, while recording places and taking offsets, which need no vector,
 * go to the portable code.
 */
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "textio/simd_level.hpp"
#include "textio/simd_portable.hpp"

#if defined(RUVENKAL_SSE2)
#include <emmintrin.h>

// The primitives of the SSE2 level: 16 bytes a chunk, a bit a byte in the mask.
struct Sse2Code {
  static constexpr SimdLevel level = SimdLevel::sse2;
  using Below = PortableCode;
  static constexpr std::ptrdiff_t width = 16;
  using Mask = unsigned;

  static __m128i load(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  }
  static Mask mask(__m128i bytes) { return static_cast<Mask>(_mm_movemask_epi8(bytes)); }

  static Mask equal(const char* at, char c) {
    return mask(_mm_cmpeq_epi8(load(at), _mm_set1_epi8(c)));
  }
  static Mask either(const char* at, char a, char b) {
    const __m128i bytes = load(at);
    return mask(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(a)),
                             _mm_cmpeq_epi8(bytes, _mm_set1_epi8(b))));
  }
  static Mask same(const char* a, const char* b) { return mask(_mm_cmpeq_epi8(load(a), load(b))); }

  // For N from 0 to 15. Bits 16 and up come out set too (from(4) is 0xffff0), so the result is
  // exact only once ANDed with a chunk's mask, which is zero there.
  static constexpr Mask from(std::ptrdiff_t n) { return 0xffffu << n; }
  // An empty mask gives 32, not the width, so MARKS must be tested for zero first.
  static std::ptrdiff_t first(Mask marks) { return std::countr_zero(marks); }
  static constexpr Mask rest(Mask marks) { return marks & (marks - 1); }
  static std::uint64_t bits(Mask marks) { return marks; }

  template <int step>
  static void record(std::uint64_t bits, std::size_t at, std::uint16_t* out, std::size_t& n) {
    PortableCode::record<step>(bits, at, out, n);
  }
  static void offsets(std::size_t* next, const std::uint16_t* ends, std::size_t from) {
    PortableCode::offsets(next, ends, from);
  }

  static constexpr bool long_spans = false;
  // Number cells are read in words (number_scan.hpp).
  static constexpr bool number_vectors = false;
};
#endif
