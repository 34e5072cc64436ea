#include "textio/line_end.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#include "textio/find_byte.hpp"
#include "textio/simd_level.hpp"

#if defined(RUVENKAL_AVX2)
#include <immintrin.h>
#endif

namespace {
const char* find_line_end_memchr(const char* p, const char* end) {
  return find_either_long(p, end, '\n', '\r');
}

const char* find_byte_memchr(const char* p, const char* end, char c) {
  const void* hit = std::memchr(p, c, static_cast<std::size_t>(end - p));
  return hit != nullptr ? static_cast<const char*>(hit) : end;
}

#if defined(RUVENKAL_AVX2)
// 128 bytes a step. A byte is LF or CR exactly when it equals the entry its low four bits pick
// from a table that holds LF at 0x0a, CR at 0x0d and 0xff elsewhere (a byte with its high bit
// set picks 0): one shuffle and one compare a vector, where two compares would need an OR.
[[RUVENKAL_AVX2_CODE, gnu::always_inline]] inline __m256i line_ends(const char* at, __m256i table) {
  __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, bytes), bytes);
}

[[RUVENKAL_AVX2_CODE, gnu::always_inline]] inline __m256i line_end_table() {
  return _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, '\n', -1, -1, '\r', -1, -1,  //
                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, '\n', -1, -1, '\r', -1, -1);
}

[[RUVENKAL_AVX2_CODE]] inline unsigned mask_of(__m256i hits) {
  return static_cast<unsigned>(_mm256_movemask_epi8(hits));
}

// The last fewer than 128 bytes of a span, apart: the code for them would make the step loop
// keep a stack frame of its own.
[[RUVENKAL_AVX2_CODE, gnu::noinline]] const char* find_line_end_rest(const char* p,
                                                                     const char* end) {
  const __m256i table = line_end_table();
  for (; end - p >= 32; p += 32) {
    if (unsigned mask = mask_of(line_ends(p, table))) return p + std::countr_zero(mask);
  }
  return find_either<SimdLevel::avx2>(p, end, '\n', '\r');
}

[[RUVENKAL_AVX2_CODE]] const char* find_line_end_avx2(const char* p, const char* end) {
  const __m256i table = line_end_table();
  for (auto steps = static_cast<std::size_t>(end - p) / 128; steps > 0; --steps, p += 128) {
    __m256i a = line_ends(p, table), b = line_ends(p + 32, table);
    __m256i c = line_ends(p + 64, table), d = line_ends(p + 96, table);
    __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
    if (!_mm256_testz_si256(any, any)) {
      const std::uint64_t low = mask_of(a) | std::uint64_t{mask_of(b)} << 32;
      if (low != 0) return p + std::countr_zero(low);
      const std::uint64_t high = mask_of(c) | std::uint64_t{mask_of(d)} << 32;
      return p + 64 + std::countr_zero(high);
    }
  }
  return find_line_end_rest(p, end);
}

[[RUVENKAL_AVX2_CODE, gnu::always_inline]] inline __m256i equals_at(const char* at,
                                                                    __m256i wanted) {
  return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), wanted);
}

// The bytes of the 128 at AT that equal WANTED's, folded into one vector.
[[RUVENKAL_AVX2_CODE, gnu::always_inline]] inline __m256i any_of_128(const char* at,
                                                                     __m256i wanted) {
  return _mm256_or_si256(_mm256_or_si256(equals_at(at, wanted), equals_at(at + 32, wanted)),
                         _mm256_or_si256(equals_at(at + 64, wanted), equals_at(at + 96, wanted)));
}

// 512 bytes a step, one OR of sixteen compares tested: the byte is rare, so the step that
// holds it is searched again 32 bytes at a time.
[[RUVENKAL_AVX2_CODE]] const char* find_byte_long_avx2(const char* p, const char* end, char c) {
  const __m256i wanted = _mm256_set1_epi8(c);
  for (auto steps = static_cast<std::size_t>(end - p) / 512; steps > 0; --steps, p += 512) {
    __m256i any =
        _mm256_or_si256(_mm256_or_si256(any_of_128(p, wanted), any_of_128(p + 128, wanted)),
                        _mm256_or_si256(any_of_128(p + 256, wanted), any_of_128(p + 384, wanted)));
    if (!_mm256_testz_si256(any, any)) break;
  }
  for (; end - p >= 32; p += 32) {
    if (unsigned mask = mask_of(equals_at(p, wanted))) return p + std::countr_zero(mask);
  }
  return find_byte_memchr(p, end, c);
}

// Where the row loop runs its AVX2 code; memchr for the other levels.
using Search = const char* (*)(const char*, const char*);
const Search k_search = simd_level() == SimdLevel::avx2 ? find_line_end_avx2 : find_line_end_memchr;
#endif

using ByteSearch = const char* (*)(const char*, const char*, char);
ByteSearch byte_search(SimdLevel level) {
#if defined(RUVENKAL_AVX2)
  if (level == SimdLevel::avx2) return find_byte_long_avx2;
#endif
  (void)level;
  return find_byte_memchr;
}
const ByteSearch k_byte_search = byte_search(simd_level());
}  // namespace

const char* find_line_end(const char* p, const char* end) {
#if defined(RUVENKAL_AVX2)
  return k_search(p, end);
#else
  return find_line_end_memchr(p, end);
#endif
}

const char* find_byte_long(const char* p, const char* end, char c, SimdLevel level) {
  return byte_search(level)(p, end, c);
}

const char* find_byte_long(const char* p, const char* end, char c) {
  return k_byte_search(p, end, c);
}
