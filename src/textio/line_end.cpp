#include "textio/line_end.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "textio/find_byte.hpp"
#include "textio/simd_code.hpp"
#include "textio/simd_level.hpp"

namespace {
const char* find_byte_memchr(const char* p, const char* end, char c) {
  const void* hit = std::memchr(p, c, static_cast<std::size_t>(end - p));
  return hit != nullptr ? static_cast<const char*>(hit) : end;
}

// The last fewer than 4 chunks of a span, apart: the code for them would make the step loop
// keep a stack frame of its own.
template <class Code>
[[gnu::noinline]] const char* line_end_rest(const char* p, const char* end);

// The searches written once over a level's primitives, CODE (see simd_code.hpp), for a level
// with long_spans; inlined into each level's entry, compiled for its target.
template <class Code>
[[gnu::always_inline]] inline const char* line_end_rest_in(const char* p, const char* end) {
  for (; end - p >= Code::width; p += Code::width) {
    if (auto hits = Code::line_ends(p)) return p + Code::first(hits);
  }
  return find_either<Code::level>(p, end, '\n', '\r');
}

// A bit for each LF and CR of the 64 bytes at AT, the first byte's lowest.
template <class Code>
[[gnu::always_inline]] inline std::uint64_t line_end_bits(const char* at) {
  std::uint64_t bits = 0;
  for (std::ptrdiff_t i = 0; i < 64; i += Code::width)
    bits |= Code::bits(Code::line_ends(at + i)) << i;
  return bits;
}

template <class Code>
[[gnu::always_inline]] inline const char* line_end_in(const char* p, const char* end) {
  constexpr std::size_t step = 4 * Code::width;
  static_assert(step % 64 == 0);
  for (auto steps = static_cast<std::size_t>(end - p) / step; steps > 0; --steps, p += step) {
    if (Code::any_line_end(p)) {
      // The step holds one: its last 64 bytes need no test.
      for (std::size_t at = 0; at + 64 < step; at += 64) {
        if (const std::uint64_t hits = line_end_bits<Code>(p + at)) {
          return p + at + std::countr_zero(hits);
        }
      }
      return p + step - 64 + std::countr_zero(line_end_bits<Code>(p + step - 64));
    }
  }
  return line_end_rest<Code>(p, end);
}

// 16 chunks a step, one test of them all: the byte is rare, so the step that holds it is
// searched again a chunk at a time.
template <class Code>
[[gnu::always_inline]] inline const char* byte_long_in(const char* p, const char* end, char c) {
  constexpr std::size_t step = 16 * Code::width;
  for (auto steps = static_cast<std::size_t>(end - p) / step; steps > 0; --steps, p += step) {
    if (Code::any_equal(p, c)) break;
  }
  for (; end - p >= Code::width; p += Code::width) {
    if (auto hits = Code::equal(p, c)) return p + Code::first(hits);
  }
  return find_byte_memchr(p, end, c);
}
}  // namespace

template <SimdLevel level>
const char* find_line_end(const char* p, const char* end) {
  if constexpr (SimdCode<level>::long_spans) {
    return line_end_in<SimdCode<level>>(p, end);
  } else {
    return find_either_long(p, end, '\n', '\r');
  }
}

// Each level's entries; those of a level that needs a target of its own are compiled for it,
// and so inline its primitives. The searches for 0x1A are a specialisation each, ordinary
// functions: the compiler folds the levels that both call memchr into one, which would leave
// an instantiation's COMDAT without its symbol, and the Windows linker warning of it.
template const char* find_line_end<SimdLevel::portable>(const char*, const char*);
template <>
const char* find_byte_long<SimdLevel::portable>(const char* p, const char* end, char c) {
  return find_byte_memchr(p, end, c);
}
#if defined(RUVENKAL_SSE2)
template const char* find_line_end<SimdLevel::sse2>(const char*, const char*);
template <>
const char* find_byte_long<SimdLevel::sse2>(const char* p, const char* end, char c) {
  return find_byte_memchr(p, end, c);
}
#endif
#if defined(RUVENKAL_AVX2)
namespace {
template <>
[[RUVENKAL_AVX2_CODE, gnu::noinline, gnu::flatten]] const char* line_end_rest<Avx2Code>(
    const char* p, const char* end) {
  return line_end_rest_in<Avx2Code>(p, end);
}
}  // namespace
// Inlined into the AVX2 row loops (the program is built with link-time optimisation): called
// apart, each wide row paid for the call and for the VZEROUPPER the compiler put before it.
template <>
[[RUVENKAL_AVX2_CODE, gnu::flatten]] const char* find_line_end<SimdLevel::avx2>(const char* p,
                                                                                const char* end) {
  return line_end_in<Avx2Code>(p, end);
}
template <>
[[RUVENKAL_AVX2_CODE, gnu::flatten, gnu::noinline]] const char* find_byte_long<SimdLevel::avx2>(
    const char* p, const char* end, char c) {
  return byte_long_in<Avx2Code>(p, end, c);
}
#endif
