#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The bytes that give a row its shape, found 64 at a time: one look at each byte tells where
// its fields end and where its line ends.
struct RowMasks {
  std::uint64_t tabs = 0;  // bit i: byte i is a TAB
  std::uint64_t lfs = 0;   // a LF
  std::uint64_t crs = 0;   // a CR
};

namespace row_masks_detail {
// A high bit in each byte of the 8 at P that equals the byte of PATTERN (C times 0x01..01).
// Adding 0x7f to the low seven bits of a byte never carries into the next one, so there are no
// false alarms.
inline std::uint64_t high_bits(std::uint64_t word, std::uint64_t pattern) {
  constexpr std::uint64_t k_lows = 0x7f7f7f7f7f7f7f7fULL;
  std::uint64_t x = word ^ pattern;
  return ~(((x & k_lows) + k_lows) | x) & ~k_lows;
}
// The high bit of each byte of HIGHS gathered into the low 8 bits, byte 0 first.
inline std::uint64_t gather(std::uint64_t highs) {
  return ((highs >> 7) * 0x0102040810204080ULL) >> 56;
}
}  // namespace row_masks_detail

// The masks of the 64 bytes at P with nothing but ordinary arithmetic, for machines without
// SSE2 (and to check the others against).
inline RowMasks plain_masks_at(const char* p) {
  using namespace row_masks_detail;
  constexpr std::uint64_t k_ones = 0x0101010101010101ULL;
  RowMasks masks;
  if constexpr (std::endian::native != std::endian::little) {
    // A word load would read byte 0 into the high bits: a byte at a time instead.
    for (int i = 0; i < 64; ++i) {
      masks.tabs |= std::uint64_t{p[i] == '\t'} << i;
      masks.lfs |= std::uint64_t{p[i] == '\n'} << i;
      masks.crs |= std::uint64_t{p[i] == '\r'} << i;
    }
    return masks;
  }
  for (int i = 0; i < 8; ++i) {
    std::uint64_t word;
    std::memcpy(&word, p + 8 * i, sizeof word);
    masks.tabs |= gather(high_bits(word, k_ones * '\t')) << (8 * i);
    masks.lfs |= gather(high_bits(word, k_ones * '\n')) << (8 * i);
    masks.crs |= gather(high_bits(word, k_ones * '\r')) << (8 * i);
  }
  return masks;
}

// The masks of the 64 bytes at P, all of which must be readable.
inline RowMasks masks_at(const char* p) {
#if defined(__SSE2__)
  const __m128i tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  RowMasks masks;
  for (int i = 0; i < 4; ++i) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    auto bits = [&chunk](__m128i wanted) {
      return std::uint64_t{
          static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)))};
    };
    masks.tabs |= bits(tab) << (16 * i);
    masks.lfs |= bits(lf) << (16 * i);
    masks.crs |= bits(cr) << (16 * i);
  }
  return masks;
#else
  return plain_masks_at(p);
#endif
}
