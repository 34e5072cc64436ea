#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "textio/simd_level.hpp"

#if defined(RUVENKAL_SSE2)
#include <emmintrin.h>
#endif
#if defined(RUVENKAL_AVX2)
#include <immintrin.h>
#endif

// Byte searches over the short spans of a table row (lines and fields of a few dozen bytes),
// in the code of a SimdLevel, the template argument LEVEL: with AVX2 they look at 32 bytes a
// step, with SSE2 at 16, in the portable code at 8 in an ordinary word, and at a tail too
// short for the step as the level below would. For spans this short they beat memchr, whose
// call and set-up cost more than the scan itself; a line end not found in the first
// k_short_span bytes and one step more of a wide row is left to a search made for long spans.
// LEVEL must be built here (k_simd_built) and run by the processor: the row loop passes
// simd_level(); callers that leave it out get k_simd_default, which every processor the build
// is for runs.
namespace find_byte_detail {
// How far find_either scans on its own before it hands a long span over to its far search.
// Rows of a narrow table end well within it.
constexpr std::ptrdiff_t k_short_span = 64;

constexpr std::uint64_t k_ones = 0x0101010101010101ULL;
constexpr std::uint64_t k_lows = 0x7f7f7f7f7f7f7f7fULL;
constexpr bool k_words = std::endian::native == std::endian::little;

// A high bit set in exactly those bytes of WORD that equal the byte of PATTERN. Adding 0x7f to
// the low seven bits of a byte never carries into the next one, so there are no false alarms.
inline std::uint64_t word_matches(const char* p, std::uint64_t pattern) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  std::uint64_t x = word ^ pattern;
  return ~(((x & k_lows) + k_lows) | x) & ~k_lows;
}

inline std::uint64_t pattern_of(char c) { return k_ones * static_cast<unsigned char>(c); }

// The searches of one level, as the public functions below describe them.
template <SimdLevel level>
struct Searches;

template <>
struct Searches<SimdLevel::portable> {
  template <typename Found>
  static bool each_byte(const char* p, const char* end, char c, Found& found) {
    if constexpr (k_words) {
      const std::uint64_t pattern = pattern_of(c);
      for (; end - p >= 8; p += 8) {
        for (std::uint64_t hits = word_matches(p, pattern); hits != 0; hits &= hits - 1) {
          if (found(p + (std::countr_zero(hits) >> 3))) return true;
        }
      }
    }
    for (; p < end; ++p) {
      if (*p == c && found(p)) return true;
    }
    return false;
  }

  // No far search: a span is looked at a word at a time to its end.
  template <typename Far>
  static const char* find_either(const char* p, const char* end, char a, char b, Far&) {
    if constexpr (k_words) {
      const std::uint64_t pattern_a = pattern_of(a), pattern_b = pattern_of(b);
      for (; end - p >= 8; p += 8) {
        if (std::uint64_t hits = word_matches(p, pattern_a) | word_matches(p, pattern_b)) {
          return p + (std::countr_zero(hits) >> 3);
        }
      }
    }
    while (p < end && *p != a && *p != b) ++p;
    return p;
  }
};

#if defined(RUVENKAL_SSE2)
template <>
struct Searches<SimdLevel::sse2> {
  using Below = Searches<SimdLevel::portable>;

  static unsigned hits_at(const char* at, __m128i wanted) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)));
  }
  static unsigned either_at(const char* at, __m128i want_a, __m128i want_b) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i both = _mm_or_si128(_mm_cmpeq_epi8(chunk, want_a), _mm_cmpeq_epi8(chunk, want_b));
    return static_cast<unsigned>(_mm_movemask_epi8(both));
  }

  template <typename Found>
  static bool each_byte(const char* p, const char* end, char c, Found& found) {
    if (end - p < 16) return Below::each_byte(p, end, c, found);
    const __m128i wanted = _mm_set1_epi8(c);
    for (; end - p >= 16; p += 16) {
      for (unsigned hits = hits_at(p, wanted); hits != 0; hits &= hits - 1) {
        if (found(p + std::countr_zero(hits))) return true;
      }
    }
    // The tail as the last 16 bytes of the span, less those already looked at.
    if (p < end) {
      const char* last = end - 16;
      unsigned hits = hits_at(last, wanted) & (0xffffu << (p - last));
      for (; hits != 0; hits &= hits - 1) {
        if (found(last + std::countr_zero(hits))) return true;
      }
    }
    return false;
  }

  template <typename Far>
  static const char* find_either(const char* p, const char* end, char a, char b, Far& far) {
    if (end - p < 16) return Below::find_either(p, end, a, b, far);
    const __m128i want_a = _mm_set1_epi8(a), want_b = _mm_set1_epi8(b);
    for (const char* stop = p + k_short_span; end - p >= 16; p += 16) {
      if (unsigned hits = either_at(p, want_a, want_b)) return p + std::countr_zero(hits);
      if (p == stop) return far(p, end);
    }
    if (p < end) {
      const char* last = end - 16;
      if (unsigned hits = either_at(last, want_a, want_b) & (0xffffu << (p - last))) {
        return last + std::countr_zero(hits);
      }
    }
    return end;
  }
};
#endif

#if defined(RUVENKAL_AVX2)
template <>
struct Searches<SimdLevel::avx2> : Searches<SimdLevel::sse2> {
  using Below = Searches<SimdLevel::sse2>;

  [[RUVENKAL_AVX2_CODE, gnu::always_inline]] static unsigned hits_at(const char* at,
                                                                     __m256i wanted) {
    __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, wanted)));
  }
  [[RUVENKAL_AVX2_CODE, gnu::always_inline]] static unsigned either_at(const char* at,
                                                                       __m256i want_a,
                                                                       __m256i want_b) {
    __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i both =
        _mm256_or_si256(_mm256_cmpeq_epi8(chunk, want_a), _mm256_cmpeq_epi8(chunk, want_b));
    return static_cast<unsigned>(_mm256_movemask_epi8(both));
  }

  template <typename Found>
  [[RUVENKAL_AVX2_CODE]] static bool each_byte(const char* p, const char* end, char c,
                                               Found& found) {
    if (end - p < 32) return Below::each_byte(p, end, c, found);
    const __m256i wanted = _mm256_set1_epi8(c);
    for (; end - p >= 32; p += 32) {
      for (unsigned hits = hits_at(p, wanted); hits != 0; hits &= hits - 1) {
        if (found(p + std::countr_zero(hits))) return true;
      }
    }
    if (p < end) {
      const char* last = end - 32;
      unsigned hits = hits_at(last, wanted) & (~0u << (p - last));
      for (; hits != 0; hits &= hits - 1) {
        if (found(last + std::countr_zero(hits))) return true;
      }
    }
    return false;
  }

  template <typename Far>
  [[RUVENKAL_AVX2_CODE]] static const char* find_either(const char* p, const char* end, char a,
                                                        char b, Far& far) {
    if (end - p < 32) return Below::find_either(p, end, a, b, far);
    const __m256i want_a = _mm256_set1_epi8(a), want_b = _mm256_set1_epi8(b);
    for (const char* stop = p + k_short_span; end - p >= 32; p += 32) {
      if (unsigned hits = either_at(p, want_a, want_b)) return p + std::countr_zero(hits);
      if (p == stop) return far(p, end);
    }
    if (p < end) {
      const char* last = end - 32;
      if (unsigned hits = either_at(last, want_a, want_b) & (~0u << (p - last))) {
        return last + std::countr_zero(hits);
      }
    }
    return end;
  }
};
#endif
}  // namespace find_byte_detail

// Calls FOUND(position) for each byte C in [P, END), in order, until FOUND returns true.
// Returns whether it did.
template <SimdLevel level = k_simd_default, typename Found>
inline bool each_byte(const char* p, const char* end, char c, Found&& found) {
  return find_byte_detail::Searches<level>::each_byte(p, end, c, found);
}

// The first byte A or B in [P, END), or END, by memchr.
inline const char* find_either_long(const char* p, const char* end, char a, char b) {
  const void* at_a = std::memchr(p, a, static_cast<std::size_t>(end - p));
  const char* stop = at_a ? static_cast<const char*>(at_a) : end;
  const void* at_b = std::memchr(p, b, static_cast<std::size_t>(stop - p));
  return at_b ? static_cast<const char*>(at_b) : stop;
}

// The first byte A or B in [P, END), or END. Past the first k_short_span bytes and one step,
// FAR(p, end) looks on: a search tuned for long spans. The portable code has no such hand-over.
template <SimdLevel level = k_simd_default, typename Far>
inline const char* find_either(const char* p, const char* end, char a, char b, Far&& far) {
  return find_byte_detail::Searches<level>::find_either(p, end, a, b, far);
}

// The same, with memchr for long spans: tuned to the machine it runs on, it goes faster there
// even in two passes.
template <SimdLevel level = k_simd_default>
inline const char* find_either(const char* p, const char* end, char a, char b) {
  return find_either<level>(p, end, a, b, [a, b](const char* from, const char* to) {
    return find_either_long(from, to, a, b);
  });
}
