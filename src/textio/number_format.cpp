#include "textio/number_format.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {
// The eight digits of V (below 10^8), leading zeros too, as text: the first in the lowest byte.
// Split in halves, quarters and single digits at once, each in its own lane of the word; the
// multiplications by a reciprocal are exact for values this small.
std::uint64_t eight_digits(std::uint32_t v) {
  const std::uint64_t halves = v / 10000 | std::uint64_t{v % 10000} << 32;
  const std::uint64_t high = ((halves * 10486) >> 20) & 0x0000007f0000007fULL;  // / 100
  const std::uint64_t quarters = high | (halves - high * 100) << 16;
  const std::uint64_t tens = ((quarters * 103) >> 10) & 0x000f000f000f000fULL;  // / 10
  return (tens | (quarters - tens * 10) << 8) + 0x3030303030303030ULL;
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

constexpr char k_digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes V, below 100, with no leading zero.
char* write_two(char* out, unsigned v) {
  if (v < 10) {
    *out = static_cast<char>('0' + v);
    return out + 1;
  }
  std::memcpy(out, &k_digit_pairs[2 * v], 2);
  return out + 2;
}

// Writes V in decimal, with no leading zero; the 24 bytes from OUT may be written. Totals of
// a few digits, the most common, take the digits in pairs.
char* write_decimal(char* out, std::uint64_t v) {
  constexpr std::uint64_t k_eight = 100000000;
  if (v < 100) return write_two(out, static_cast<unsigned>(v));
  if (v < 10000) {
    out = write_two(out, static_cast<unsigned>(v / 100));
    std::memcpy(out, &k_digit_pairs[2 * (v % 100)], 2);
    return out + 2;
  }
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
  const std::uint64_t decimals = eight_digits(static_cast<std::uint32_t>(fraction)) >> 16;
  std::memcpy(out + 1, &decimals, sizeof decimals);
  return out + 7;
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
