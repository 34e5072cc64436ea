#include "textio/number_format.hpp"

#include <bit>
#include <charconv>
#include <cmath>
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

#ifdef __SIZEOF_INT128__
// Writes VALUE, of magnitude below 2^64, as "%f" does. VALUE is m * 2^e exactly: its whole
// part is m shifted down, and its fraction times 10^6, rounded half to even, the six decimals
// (a fraction that rounds up to 10^6 carries into the whole part).
char* format_fixed6(char* out, double value) {
  constexpr std::uint64_t k_scale = 1000000;
  auto bits = std::bit_cast<std::uint64_t>(value);
  int biased = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  int e = -1074;
  if (biased != 0) {
    m |= std::uint64_t{1} << 52;
    e = biased - 1075;
  }
  std::uint64_t whole = 0, fraction = 0;
  if (e >= 0) {
    whole = m << e;  // below 2^64
  } else if (int shift = -e; shift < 44) {
    // The common case, a total of 512 or more: the fraction times 10^6 is below 2^63, and
    // adding half less one and the quotient's lowest bit rounds it half to even with no test.
    whole = m >> shift;
    const std::uint64_t n = (m & ((std::uint64_t{1} << shift) - 1)) * k_scale;
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    fraction = (n + half - 1 + ((n >> shift) & 1)) >> shift;
  } else if (shift < 74) {  // from 74 on, below half of the last digit
    using u128 = unsigned __int128;
    std::uint64_t below = m;
    if (shift < 64) {
      whole = m >> shift;
      below &= (std::uint64_t{1} << shift) - 1;
    }
    const u128 n = static_cast<u128>(below) * k_scale;
    const u128 quotient = n >> shift;
    const u128 rest = n - (quotient << shift);
    const u128 half = u128{1} << (shift - 1);
    fraction =
        static_cast<std::uint64_t>(quotient) + (rest > half || (rest == half && (quotient & 1)));
  }
  if (fraction == k_scale) {
    ++whole;
    fraction = 0;
  }
  if (bits >> 63) *out++ = '-';
  out = write_decimal(out, whole);
  *out = '.';
  const std::uint64_t fixed = fraction * Pairs<2>::k_first;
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
  if (std::fabs(value) < 0x1p64) return format_fixed6(out, value);
#endif
  return std::to_chars(out, out + k_number_room, value, std::chars_format::fixed, 6).ptr;
}
