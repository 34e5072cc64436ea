#include "textio/line_end.hpp"

#include <bit>
#include <cstdint>

#include "textio/find_byte.hpp"

// Windows does not keep the stack aligned for AVX values, so there the SSE2 search serves.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#include <immintrin.h>
#define RUVENKAL_AVX2 1
#endif

namespace {
const char* find_line_end_sse2(const char* p, const char* end) {
  return find_either(p, end, '\n', '\r');
}

#if defined(RUVENKAL_AVX2)
[[gnu::target("avx2")]] const char* find_line_end_avx2(const char* p, const char* end) {
  const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
  for (; end - p >= 64; p += 64) {
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    __m256i low_hits = _mm256_or_si256(_mm256_cmpeq_epi8(low, lf), _mm256_cmpeq_epi8(low, cr));
    __m256i high_hits = _mm256_or_si256(_mm256_cmpeq_epi8(high, lf), _mm256_cmpeq_epi8(high, cr));
    __m256i any = _mm256_or_si256(low_hits, high_hits);
    if (!_mm256_testz_si256(any, any)) {
      auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(low_hits)) |
                  std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high_hits))} << 32;
      return p + std::countr_zero(mask);
    }
  }
  return find_either(p, end, '\n', '\r');
}

using Search = const char* (*)(const char*, const char*);
Search pick() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? find_line_end_avx2 : find_line_end_sse2;
}
const Search k_search = pick();
#endif
}  // namespace

const char* find_line_end(const char* p, const char* end) {
#if defined(RUVENKAL_AVX2)
  return k_search(p, end);
#else
  return find_line_end_sse2(p, end);
#endif
}
