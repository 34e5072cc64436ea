#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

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
