#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Byte searches over the short spans of a table row (lines and fields of a few dozen bytes).
// With SSE2 (every x86-64) they look at 16 bytes a step, elsewhere at 8 bytes a step in an
// ordinary word, and at the tail one byte at a time. For spans this short they beat memchr,
// whose call and set-up cost more than the scan itself; a line end not found in the first
// k_short_span + 16 bytes of a wide row is left to a search made for long spans.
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
}  // namespace find_byte_detail

// Calls FOUND(position) for each byte C in [P, END), in order, until FOUND returns true.
// Returns whether it did.
template <typename Found>
inline bool each_byte(const char* p, const char* end, char c, Found&& found) {
  using namespace find_byte_detail;
#if defined(__SSE2__)
  if (end - p >= 16) {
    const __m128i wanted = _mm_set1_epi8(c);
    auto hits_at = [&](const char* at) {
      __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)));
    };
    for (; end - p >= 16; p += 16) {
      for (unsigned hits = hits_at(p); hits != 0; hits &= hits - 1) {
        if (found(p + std::countr_zero(hits))) return true;
      }
    }
    // The tail as the last 16 bytes of the span, less those already looked at.
    if (p < end) {
      const char* last = end - 16;
      unsigned hits = hits_at(last) & (0xffffu << (p - last));
      for (; hits != 0; hits &= hits - 1) {
        if (found(last + std::countr_zero(hits))) return true;
      }
    }
    return false;
  }
#endif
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

// The first byte C in [P, END), or END.
inline const char* find_byte(const char* p, const char* end, char c) {
  const char* hit = end;
  each_byte(p, end, c, [&hit](const char* at) {
    hit = at;
    return true;
  });
  return hit;
}

// The first byte A or B in [P, END), or END, by memchr.
inline const char* find_either_long(const char* p, const char* end, char a, char b) {
  const void* at_a = std::memchr(p, a, static_cast<std::size_t>(end - p));
  const char* stop = at_a ? static_cast<const char*>(at_a) : end;
  const void* at_b = std::memchr(p, b, static_cast<std::size_t>(stop - p));
  return at_b ? static_cast<const char*>(at_b) : stop;
}

// The first byte A or B in [P, END), or END. Past the first k_short_span bytes, FAR(p, end)
// looks on: a search tuned for long spans.
template <typename Far>
inline const char* find_either(const char* p, const char* end, char a, char b, Far&& far) {
  using namespace find_byte_detail;
#if defined(__SSE2__)
  if (end - p >= 16) {
    const __m128i want_a = _mm_set1_epi8(a), want_b = _mm_set1_epi8(b);
    auto hits_at = [&](const char* at) {
      __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      __m128i both = _mm_or_si128(_mm_cmpeq_epi8(chunk, want_a), _mm_cmpeq_epi8(chunk, want_b));
      return static_cast<unsigned>(_mm_movemask_epi8(both));
    };
    for (const char* stop = p + k_short_span; end - p >= 16; p += 16) {
      if (unsigned hits = hits_at(p)) return p + std::countr_zero(hits);
      if (p == stop) return far(p, end);
    }
    if (p < end) {
      const char* last = end - 16;
      if (unsigned hits = hits_at(last) & (0xffffu << (p - last))) {
        return last + std::countr_zero(hits);
      }
    }
    return end;
  }
#endif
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

// The same, with memchr for long spans: tuned to the machine it runs on, it goes faster there
// even in two passes.
inline const char* find_either(const char* p, const char* end, char a, char b) {
  return find_either(p, end, a, b, [a, b](const char* from, const char* to) {
    return find_either_long(from, to, a, b);
  });
}

// Searches backwards, for finding the row before a place in the file.

// The last byte C in [P, END), or null.
inline const char* find_last_byte(const char* p, const char* end, char c) {
  using namespace find_byte_detail;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(c);
  for (; end - p >= 16; end -= 16) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    if (auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)))) {
      return end - 1 - (std::countl_zero(hits) - 16);
    }
  }
#else
  if constexpr (k_words) {
    const std::uint64_t pattern = pattern_of(c);
    for (; end - p >= 8; end -= 8) {
      if (std::uint64_t hits = word_matches(end - 8, pattern)) {
        return end - 1 - (std::countl_zero(hits) >> 3);
      }
    }
  }
#endif
  while (end > p) {
    if (*--end == c) return end;
  }
  return nullptr;
}

// The last byte in [P, END) that is neither A nor B, or null.
inline const char* find_last_other(const char* p, const char* end, char a, char b) {
#if defined(__SSE2__)
  const __m128i want_a = _mm_set1_epi8(a), want_b = _mm_set1_epi8(b);
  for (; end - p >= 16; end -= 16) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    __m128i either = _mm_or_si128(_mm_cmpeq_epi8(chunk, want_a), _mm_cmpeq_epi8(chunk, want_b));
    if (auto others = ~static_cast<unsigned>(_mm_movemask_epi8(either)) & 0xffffu) {
      return end - 1 - (std::countl_zero(others) - 16);
    }
  }
#endif
  while (end > p) {
    --end;
    if (*end != a && *end != b) return end;
  }
  return nullptr;
}
