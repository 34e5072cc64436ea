#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "textio/byte_buffer.hpp"
#include "textio/simd_level.hpp"

#if defined(RUVENKAL_SSE2)
#include <emmintrin.h>
#endif
#if defined(RUVENKAL_AVX2)
#include <immintrin.h>
#endif

// Whether A and B hold the same bytes. Keys are short texts, compared once per row: reading
// them in at most four overlapping words each beats a call to memcmp.
inline bool same_bytes(std::string_view a, std::string_view b) {
  std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  auto word = [](const char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  auto half = [](const char* at) {
    std::uint32_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  if (n >= 8 && n <= 16) return word(p) == word(q) && word(p + n - 8) == word(q + n - 8);
  if (n > 16 && n <= 32) {
    // Keys side by side make texts of this length: four words, the last two overlapping.
    return ((word(p) ^ word(q)) | (word(p + 8) ^ word(q + 8)) |
            (word(p + n - 16) ^ word(q + n - 16)) | (word(p + n - 8) ^ word(q + n - 8))) == 0;
  }
  if (n >= 4 && n < 8) return half(p) == half(q) && half(p + n - 4) == half(q + n - 4);
  if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) {
      if (p[i] != q[i]) return false;
    }
    return true;
  }
  return std::memcmp(p, q, n) == 0;
}

// Whether the SIZE bytes at A and at B are the same, as same_bytes() tells, with the code of
// LEVEL: up to 32 bytes in one or two vector compares. The 32 bytes from A and from B must be
// readable (texts held in a ByteBuffer, whose slack covers them).
#if defined(RUVENKAL_AVX2)
[[RUVENKAL_AVX2_CODE]] inline bool same_held_avx2(const char* a, const char* b, std::size_t size) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
  const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
  const auto differ = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, y)));
  return (differ & ((std::uint64_t{1} << size) - 1)) == 0;
}
#endif
#if defined(RUVENKAL_SSE2)
inline bool same_held_sse2(const char* a, const char* b, std::size_t size) {
  auto equal = [&](std::size_t at) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
  };
  const std::uint32_t same = equal(0) | equal(16) << 16;
  return (~same & ((std::uint64_t{1} << size) - 1)) == 0;
}
#endif
template <SimdLevel level>
inline bool same_held(const char* a, const char* b, std::size_t size) {
  static_assert(ByteBuffer::covers(32));
  if (size > 32) return same_bytes({a, size}, {b, size});
#if defined(RUVENKAL_AVX2)
  if constexpr (level == SimdLevel::avx2) return same_held_avx2(a, b, size);
#endif
#if defined(RUVENKAL_SSE2)
  if constexpr (level == SimdLevel::sse2) return same_held_sse2(a, b, size);
#endif
  return same_bytes({a, size}, {b, size});
}
