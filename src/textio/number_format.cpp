#include "textio/number_format.hpp"

#include <bit>
#include <charconv>
#include <cstring>

namespace {
constexpr char k_digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the two digits of V, below 100, leading zero too.
void put_pair(char* out, std::uint64_t v) { std::memcpy(out, &k_digit_pairs[2 * v], 2); }

// Writes V, below 100, with no leading zero.
char* write_two(char* out, std::uint64_t v) {
  if (v < 10) {
    *out = static_cast<char>('0' + v);
    return out + 1;
  }
  put_pair(out, v);
  return out + 2;
}

// Digits in pairs by fixed point: V, below 100^(PAIRS + 1), times Pairs<PAIRS>::k_first (2^32
// over 100^PAIRS, rounded up) holds V's first pair in its high half and the rest of V, as a
// fraction of 100^PAIRS, in its low half; each multiplication of the low half by 100 brings
// the next pair up. The error of the rounding grows a hundredfold a pair, and stays below the
// last pair's lowest digit for every V of the range (each one is checked in the tests). One
// multiplication a pair, where a division and its remainder cost two.
template <int pairs>
struct Pairs;
template <>
struct Pairs<1> {
  static constexpr std::uint64_t k_below = 10000, k_first = 42949673;  // 2^32 / 100
};
template <>
struct Pairs<2> {
  static constexpr std::uint64_t k_below = 1000000, k_first = 429497;  // 2^32 / 10^4
};

// Writes the PAIRS pairs that follow the first in FIXED, a V of Pairs<PAIRS>'s range times its
// k_first, leading zeros too.
template <int pairs>
char* put_pairs(char* out, std::uint64_t fixed) {
  for (int i = 0; i < pairs; ++i) {
    fixed = (fixed & 0xffffffff) * 100;
    put_pair(out, fixed >> 32);
    out += 2;
  }
  return out;
}

// Writes V, from 100 up to Pairs<PAIRS>::k_below, with no leading zero.
template <int pairs>
char* write_pairs(char* out, std::uint64_t v) {
  const std::uint64_t fixed = v * Pairs<pairs>::k_first;
  return put_pairs<pairs>(write_two(out, fixed >> 32), fixed);
}

// The eight digits of V (below 10^8), leading zeros too, as text: the first in the lowest byte.
// Split in halves, quarters and single digits at once, each in its own lane of the word; the
// multiplications by a reciprocal are exact for values this small. A lane's X - Q * D put
// above its Q is the word's X * 2^K + Q * (1 - D * 2^K), K the lane's half width, one
// multiplication and one addition: no lane goes below 0, so none borrows from the next.
std::uint64_t eight_digits(std::uint32_t v) {
  const std::uint64_t high = v / 10000;
  const std::uint64_t halves = (std::uint64_t{v} << 32) + high * (1 - (std::uint64_t{10000} << 32));
  const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007f0000007fULL;  // / 100
  const std::uint64_t quarters = (halves << 16) + hundreds * (1 - (std::uint64_t{100} << 16));
  const std::uint64_t tens = ((quarters * 103) >> 10) & 0x000f000f000f000fULL;  // / 10
  return (quarters << 8) + tens * (1 - (std::uint64_t{10} << 8)) + 0x3030303030303030ULL;
}

// Writes V, not 0, below 10^8, with no leading zero. The 8 bytes from OUT may be written.
char* write_short(char* out, std::uint32_t v) {
  std::uint64_t text = eight_digits(v);
  // Each leading zero is a byte of 0x30 alone, lowest first.
  const auto zeros = static_cast<unsigned>(std::countr_zero(text - 0x3030303030303030ULL)) / 8;
  text >>= 8 * zeros;
  std::memcpy(out, &text, sizeof text);
  return out + 8 - zeros;
}

// Writes V in decimal, with no leading zero; the 24 bytes from OUT may be written. Totals of
// a few digits, the most common, take the digits in pairs.
char* write_decimal(char* out, std::uint64_t v) {
  constexpr std::uint64_t k_eight = 100000000;
  if (v < 100) return write_two(out, v);
  if (v < Pairs<1>::k_below) return write_pairs<1>(out, v);
  if (v < Pairs<2>::k_below) return write_pairs<2>(out, v);
  if (v < k_eight) return write_short(out, static_cast<std::uint32_t>(v));
  std::uint64_t high = v / k_eight;
  const auto low = static_cast<std::uint32_t>(v % k_eight);
  if (high < k_eight) {
    out = write_short(out, static_cast<std::uint32_t>(high));
  } else {
    out = write_short(out, static_cast<std::uint32_t>(high / k_eight));
    const std::uint64_t middle = eight_digits(static_cast<std::uint32_t>(high % k_eight));
    std::memcpy(out, &middle, sizeof middle);
    out += 8;
  }
  const std::uint64_t last = eight_digits(low);
  std::memcpy(out, &last, sizeof last);
  return out + 8;
}

// Writes VALUE as "%f" does, by the standard library.
char* format_general(char* out, double value) {
  return std::to_chars(out, out + k_number_room, value, std::chars_format::fixed, 6).ptr;
}

#ifdef __SIZEOF_INT128__
constexpr std::uint64_t k_scale = 1000000;

// The whole part of a magnitude and its fraction times 10^6, rounded half to even (10^6 when
// the fraction rounds up to the next whole number).
struct Parts {
  std::uint64_t whole, decimals;
};

// The parts of the magnitude M * 2^-SHIFT, M below 2^53, for SHIFT from 1 to 63: a total from
// 2^-11 up to 2^52, the common case. M shifted up by 64 - SHIFT is its fraction in 64 bits;
// times 10^6, the high word is the six decimals and the low word what lies below them, which
// rounds them up when above half, or at half when they are odd (half to even).
Parts split_narrow(std::uint64_t m, int shift) {
  using u128 = unsigned __int128;
  const u128 n = static_cast<u128>(m << (64 - shift)) * k_scale;
  const auto decimals = static_cast<std::uint64_t>(n >> 64);
  const auto below = static_cast<std::uint64_t>(n);
  return {m >> shift, decimals + (below > (std::uint64_t{1} << 63) - (decimals & 1))};
}

// The same for SHIFT from 64 on, a magnitude below 2^-11: M times 10^6 over 2^SHIFT in 128
// bits, rounded half up, since no tie is this small (a tie at the seventh decimal has its last
// binary digit at 2^-7). Out of line: few totals come here, and the row loop, which takes in
// the formatters, keeps its registers for the common ones (inline, narrow at the portable level
// 617 -> 629 instructions a row, giant 435 -> 450).
[[gnu::noinline]] Parts split_tiny(std::uint64_t m, int shift) {
  using u128 = unsigned __int128;
  // From 74 on, below half of the last digit; past 127 the shift would not be defined.
  if (shift >= 74) return {0, 0};
  const u128 n = static_cast<u128>(m) * k_scale + (u128{1} << (shift - 1));
  return {0, static_cast<std::uint64_t>(n >> shift)};
}

// Writes a '-' when NEGATIVE, then PARTS as "%f" does: a fraction that rounded up to 10^6
// carries into the whole part.
char* write_fixed6(char* out, bool negative, Parts parts) {
  if (parts.decimals == k_scale) {
    ++parts.whole;
    parts.decimals = 0;
  }
  if (negative) *out++ = '-';
  out = write_decimal(out, parts.whole);
  *out = '.';
  const std::uint64_t fixed = parts.decimals * Pairs<2>::k_first;
  put_pair(out + 1, fixed >> 32);
  return put_pairs<2>(out + 3, fixed);
}
#endif
}  // namespace

char* format_long(char* out, std::int64_t value) {
  auto magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0 - magnitude;
  }
  return write_decimal(out, magnitude);
}

char* format_double(char* out, double value) {
#ifdef __SIZEOF_INT128__
  // VALUE's magnitude is M * 2^-SHIFT exactly. A subnormal's M wrongly holds the hidden bit,
  // but it is below 2^-1022 either way, far below half of the sixth decimal.
  constexpr int k_fraction_bits = 52;
  constexpr std::uint64_t k_hidden = std::uint64_t{1} << k_fraction_bits;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const std::uint64_t m = (bits & (k_hidden - 1)) | k_hidden;
  const int shift = 1075 - static_cast<int>((bits >> k_fraction_bits) & 0x7ff);
  Parts parts;
  if (static_cast<unsigned>(shift - 1) < 63) {
    parts = split_narrow(m, shift);
  } else if (shift > 0) {
    parts = split_tiny(m, shift);
  } else if (shift > -12) {
    // A whole number below 2^64; infinities and NaNs have the least shift, and go on.
    parts = {m << -shift, 0};
  } else {
    return format_general(out, value);
  }
  return write_fixed6(out, bits >> 63, parts);
#else
  return format_general(out, value);
#endif
}
