#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "textio/byte_buffer.hpp"
#include "textio/simd_code.hpp"
#include "textio/simd_level.hpp"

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
// LEVEL (see simd_code.hpp): up to 32 bytes in a chunk compare or a few. The 32 bytes from A
// and from B must be readable (texts held in a ByteBuffer, whose slack covers them).
template <SimdLevel level>
inline bool same_held(const char* a, const char* b, std::size_t size) {
  static_assert(ByteBuffer::covers(32));
  if (size > 32) return same_bytes({a, size}, {b, size});
  using Code = SimdCode<level>;
  // The 32 bytes' marks in 32 bits, turned over there: a test of the first SIZE is then one
  // instruction (BZHI), where the compiler turns that of 64 bits into three.
  std::uint32_t same = 0;
  for (std::ptrdiff_t i = 0; i < 32; i += Code::width) {
    same |= static_cast<std::uint32_t>(Code::bits(Code::same(a + i, b + i)) << i);
  }
  const std::uint32_t differ = ~same;
  return (differ & ((std::uint64_t{1} << size) - 1)) == 0;
}
