#include "textio/numbers.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "textio/codes.hpp"

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim_spaces(std::string_view s) {
  if (s.empty() || (s.front() != ' ' && s.back() != ' ')) return s;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// from_chars takes a '-' but no '+'.
std::string_view drop_plus(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  return s;
}

// Checks the real-number syntax of S (already trimmed) and returns the decimal exponent of
// its leading digit (0 for 1 to 9.99..., -1 for 0.1 to 0.99..., and so on; 0 for a zero
// value), so that a range error can be told apart as overflow or underflow. Returns false
// when S is not a number.
bool scan_real(std::string_view s, long& magnitude) {
  std::size_t i = 0, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t int_begin = i;
  while (i < n && is_digit(s[i])) ++i;
  std::size_t int_digits = i - int_begin;
  std::size_t frac_begin = i, frac_digits = 0;
  if (i < n && s[i] == '.') {
    frac_begin = ++i;
    while (i < n && is_digit(s[i])) ++i;
    frac_digits = i - frac_begin;
  }
  if (int_digits == 0 && frac_digits == 0) return false;
  long exponent = 0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negative = i < n && s[i] == '-';
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (i == n || !is_digit(s[i])) return false;
    for (; i < n && is_digit(s[i]); ++i) {
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  if (i != n) return false;

  magnitude = 0;
  std::size_t lead = int_begin;
  while (lead < int_begin + int_digits && s[lead] == '0') ++lead;
  if (lead < int_begin + int_digits) {
    magnitude = static_cast<long>(int_begin + int_digits - lead) - 1 + exponent;
    return true;
  }
  for (std::size_t f = frac_begin; f < frac_begin + frac_digits; ++f) {
    if (s[f] != '0') {
      magnitude = -static_cast<long>(f - frac_begin) - 1 + exponent;
      return true;
    }
  }
  return true;  // all zeros
}

// Reads the digits at P (up to END) into MANTISSA, which wraps when there are too many;
// returns the first byte that is not a digit.
const char* read_digits(const char* p, const char* end, std::uint64_t& mantissa) {
  std::uint64_t m = mantissa;
  for (; p < end; ++p) {
    unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit > 9) break;
    m = m * 10 + digit;
  }
  mantissa = m;
  return p;
}

// Reads S when it is a plain decimal ([+-]digits[.digits], no exponent) whose digits form an
// integer of at most 2^53 with at most 19 digits, at most 22 of them after the point. Such a
// value is that integer, exact as a double, divided by an exact power of ten, and one IEEE
// division rounds it correctly. Returns false for anything else, which the general path then
// reads.
bool plain_decimal(std::string_view s, double& value) {
  static constexpr double k_pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* p = s.data();
  const char* end = p + s.size();
  bool negative = *p == '-';
  if (negative || *p == '+') ++p;
  std::uint64_t mantissa = 0;
  const char* int_begin = p;
  p = read_digits(p, end, mantissa);
  std::size_t digits = static_cast<std::size_t>(p - int_begin), after_point = 0;
  if (p < end && *p == '.') {
    const char* frac_begin = ++p;
    p = read_digits(p, end, mantissa);
    after_point = static_cast<std::size_t>(p - frac_begin);
    digits += after_point;
  }
  if (p != end || digits == 0 || digits > 19 || mantissa > (std::uint64_t{1} << 53)) return false;
  double magnitude = static_cast<double>(mantissa);
  if (after_point > 0) magnitude /= k_pow10[after_point];
  value = negative ? -magnitude : magnitude;
  return true;
}

#ifdef __SIZEOF_INT128__
constexpr char k_digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes VALUE, of magnitude below 9e12, as "%f" does. VALUE is m * 2^e exactly; m * 2^e *
// 10^6, rounded half to even, is the number to print with six decimals.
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
  std::uint64_t scaled = 0;
  if (e >= 0) {
    scaled = (m << e) * k_scale;            // below 2^44 * 10^6
  } else if (int shift = -e; shift < 74) {  // from 74 on, below half of the last digit
    using u128 = unsigned __int128;
    u128 n = static_cast<u128>(m) * k_scale;
    u128 quotient = n >> shift;
    u128 rest = n - (quotient << shift);
    u128 half = u128{1} << (shift - 1);
    scaled =
        static_cast<std::uint64_t>(quotient) + (rest > half || (rest == half && (quotient & 1)));
  }
  if (bits >> 63) *out++ = '-';
  out = std::to_chars(out, out + 24, scaled / k_scale).ptr;
  *out++ = '.';
  auto fraction = static_cast<unsigned>(scaled % k_scale);
  std::memcpy(out, &k_digit_pairs[2 * (fraction / 10000)], 2);
  std::memcpy(out + 2, &k_digit_pairs[2 * (fraction / 100 % 100)], 2);
  std::memcpy(out + 4, &k_digit_pairs[2 * (fraction % 100)], 2);
  return out + 6;
}
#endif
}  // namespace

int parse_long(std::string_view cell, std::int64_t& value) {
  std::string_view s = trim_spaces(cell);
  if (s.empty()) {
    value = 0;
    return code::ok;
  }
  const char* p = s.data();
  const char* end = p + s.size();
  bool negative = *p == '-';
  if (negative || *p == '+') ++p;
  std::uint64_t magnitude = 0;
  const char* digits_end = read_digits(p, end, magnitude);
  if (digits_end != end || p == end) return code::not_number;
  // Up to 18 digits cannot overflow, which covers nearly every cell.
  if (end - p <= 18) {
    auto signed_value = static_cast<std::int64_t>(magnitude);
    value = negative ? -signed_value : signed_value;
    return code::ok;
  }
  s = drop_plus(s);
  auto [stop, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) return code::overflow;
  return stop == s.data() + s.size() && ec == std::errc{} ? code::ok : code::not_number;
}

int parse_double(std::string_view cell, double& value) {
  std::string_view s = trim_spaces(cell);
  if (s.empty()) {
    value = 0.0;
    return code::ok;
  }
  if (plain_decimal(s, value)) return code::ok;
  long magnitude = 0;
  if (!scan_real(s, magnitude)) return code::not_number;
  s = drop_plus(s);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too small to be told from zero is zero, as strtod rounds it; too large does not fit.
    if (magnitude >= 0) return code::overflow;
    value = s.front() == '-' ? -0.0 : 0.0;
    return code::ok;
  }
  if (ec != std::errc{} || end != s.data() + s.size()) return code::not_number;
  return std::isfinite(value) ? code::ok : code::overflow;
}

int add_long(std::int64_t& total, std::int64_t value) {
  constexpr auto k_max = std::numeric_limits<std::int64_t>::max();
  constexpr auto k_min = std::numeric_limits<std::int64_t>::min();
  if (value > 0 ? total > k_max - value : total < k_min - value) return code::overflow;
  total += value;
  return code::ok;
}

int add_double(double& total, double value) {
  double sum = total + value;
  if (!std::isfinite(sum)) return code::overflow;
  total = sum;
  return code::ok;
}

char* format_long(char* out, std::int64_t value) {
  return std::to_chars(out, out + k_number_room, value).ptr;
}

char* format_double(char* out, double value) {
#ifdef __SIZEOF_INT128__
  if (std::fabs(value) < 9e12) return format_fixed6(out, value);
#endif
  return std::to_chars(out, out + k_number_room, value, std::chars_format::fixed, 6).ptr;
}
