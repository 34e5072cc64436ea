#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "textio/simd_level.hpp"

// The primitives of the portable level, in ordinary 64-bit words: the fallback on every
// processor and the reference for the vector levels. simd_code.hpp says what each primitive
// gives; a level's chunk is WIDTH bytes, its Mask marks some of them.
struct PortableCode {
  static constexpr SimdLevel level = SimdLevel::portable;
  // What is left after the words is looked at a byte at a time.
  using Below = void;
  static constexpr std::ptrdiff_t width = 8;
  // The high bit of each byte marked.
  using Mask = std::uint64_t;

  // The 8 bytes at AT, the first one lowest, whatever the machine's byte order.
  static std::uint64_t load(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
      std::uint64_t swapped = 0;
      for (int i = 0; i < 8; ++i, word >>= 8) swapped = swapped << 8 | (word & 0xff);
      word = swapped;
    }
    return word;
  }
  // The bytes of WORD that are zero. Adding 0x7f to the low seven bits of a byte never carries
  // into the next one, so no other byte is marked.
  static Mask zeros(std::uint64_t word) {
    constexpr std::uint64_t lows = 0x7f7f7f7f7f7f7f7fULL;
    return ~(((word & lows) + lows) | word) & ~lows;
  }
  static std::uint64_t pattern(char c) {
    return 0x0101010101010101ULL * static_cast<unsigned char>(c);
  }

  static Mask equal(const char* at, char c) { return zeros(load(at) ^ pattern(c)); }
  static Mask either(const char* at, char a, char b) {
    const std::uint64_t word = load(at);
    return zeros(word ^ pattern(a)) | zeros(word ^ pattern(b));
  }
  static Mask same(const char* a, const char* b) { return zeros(load(a) ^ load(b)); }

  static std::ptrdiff_t first(Mask marks) { return std::countr_zero(marks) >> 3; }
  static constexpr Mask rest(Mask marks) { return marks & (marks - 1); }
  // One bit a byte, the first byte's lowest: the high bits gathered into the top byte by one
  // multiply, each shifted by its own amount, no two sums overlapping.
  static std::uint64_t bits(Mask marks) { return ((marks >> 7) * 0x0102040810204080ULL) >> 56; }

  // Records AT + the place of each set bit of BITS in OUT from N on, lowest first. STEP is how
  // many a level may write at once (see Avx2Code); this code writes exactly one each.
  template <int step>
  static void record(std::uint64_t bits, std::size_t at, std::uint16_t* out, std::size_t& n) {
    for (; bits != 0; bits &= bits - 1) {
      out[n++] = static_cast<std::uint16_t>(at + static_cast<std::size_t>(std::countr_zero(bits)));
    }
  }
  // NEXT[I] = ENDS[I] - FROM + 1 for I below 4.
  static void offsets(std::size_t* next, const std::uint16_t* ends, std::size_t from) {
    for (int i = 0; i < 4; ++i) next[i] = ends[i] - from + 1;
  }

  // A span longer than the short searches' reach goes to memchr.
  static constexpr bool long_spans = false;
  // Number cells are read in words (number_scan.hpp).
  static constexpr bool number_vectors = false;
};
