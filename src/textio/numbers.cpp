#include "textio/numbers.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "codes.hpp"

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

// The decimal exponent of the leading nonzero digit of the digits [INT_BEGIN, INT_END) '.'
// [FRAC_BEGIN, FRAC_END), before any exponent; ZEROS is set to the number of digits before it
// (all of them when every digit is 0).
std::int64_t leading_digit(const char* int_begin, const char* int_end, const char* frac_begin,
                           const char* frac_end, std::size_t& zeros) {
  const char* lead = int_begin;
  while (lead < int_end && *lead == '0') ++lead;
  zeros = static_cast<std::size_t>(lead - int_begin);
  if (lead < int_end) return int_end - lead - 1;
  lead = frac_begin;
  while (lead < frac_end && *lead == '0') ++lead;
  zeros += static_cast<std::size_t>(lead - frac_begin);
  return -(lead - frac_begin) - 1;
}

// An exponent stops growing here: far beyond the range of a double, and far beyond the
// number of digits any cell in memory can hold, so the two can never cancel.
constexpr std::int64_t k_exponent_cap = 100000000000000000;

// The value MANTISSA / 10^AFTER_POINT, for a mantissa above 2^53 (not exact as a double) and
// below 2^64, and AFTER_POINT from 1 to 19, correctly rounded, negated when NEGATIVE. Shifted
// so that the quotient Q of MANTISSA * 2^S by 10^AFTER_POINT lies in [2^62, 2^64), one integer
// division gives 10 or 11 bits more than a double's 53; those, and whether the division left a
// remainder, round it half to even. The value is at least 2^53 / 10^19: a normal double, its
// bits set directly. False where the machine has no 128-bit integers.
bool divide_exactly(bool negative, std::uint64_t mantissa, std::size_t after_point, double& value) {
#ifdef __SIZEOF_INT128__
  using u128 = unsigned __int128;
  constexpr auto k_tens = [] {
    std::array<std::uint64_t, 20> tens{};
    tens[0] = 1;
    for (std::size_t i = 1; i < tens.size(); ++i) tens[i] = tens[i - 1] * 10;
    return tens;
  }();
  const std::uint64_t ten = k_tens[after_point];
  const int shift = 63 + std::bit_width(ten) - std::bit_width(mantissa);
  const u128 scaled = static_cast<u128>(mantissa) << shift;
  const auto quotient = static_cast<std::uint64_t>(scaled / ten);
  const bool rest = scaled != static_cast<u128>(quotient) * ten;
  const int extra = std::bit_width(quotient) - 53;  // 10 or 11
  std::uint64_t bits = quotient >> extra;
  const std::uint64_t below = quotient & ((std::uint64_t{1} << extra) - 1);
  const std::uint64_t half = std::uint64_t{1} << (extra - 1);
  bits += below > half || (below == half && (rest || (bits & 1)));
  int exponent = extra - shift;  // the value is BITS * 2^EXPONENT
  if (bits >> 53) {              // rounded up to 2^53
    bits >>= 1;
    ++exponent;
  }
  constexpr std::uint64_t k_fraction = (std::uint64_t{1} << 52) - 1;
  value = std::bit_cast<double>(std::uint64_t{negative} << 63 |
                                static_cast<std::uint64_t>(exponent + 52 + 1023) << 52 |
                                (bits & k_fraction));
  return true;
#else
  (void)negative, (void)mantissa, (void)after_point, (void)value;
  return false;
#endif
}

// Reads NUMBER when it is a plain decimal (no exponent) of at most 19 digits from its first
// that is not 0, and at most 19 after the point: its digits, an exact integer, over a power of
// ten. At most 2^53, the digits are exact as a double and one IEEE division rounds the value
// correctly; above that, divide_exactly(). Returns false for anything else, which the general
// conversion then reads.
bool plain_decimal(const NumberText& number, double& value) {
  if (number.has_exponent || number.digits > 19 || number.after_point > 19) return false;
  if (number.mantissa > (std::uint64_t{1} << 53) && number.after_point > 0) {
    return divide_exactly(number.negative, number.mantissa, number.after_point, value);
  }
  double magnitude = static_cast<double>(number.mantissa);
  if (number.after_point > 0) magnitude /= k_pow10[number.after_point];
  value = number.negative ? -magnitude : magnitude;
  return true;
}

// Reads NUMBER with the standard conversion. Beyond the range of a double is code::overflow;
// too small to be told from zero is a zero of its sign, as strtod rounds it.
int convert_real(const NumberText& number, double& value) {
  const double zero = number.negative ? -0.0 : 0.0;
  // Decided from the magnitude alone, whatever the digits: at least 1e309 cannot fit, and
  // below 1e-324 rounds to zero.
  if (number.magnitude > 308) return code::overflow;
  if (number.magnitude < -324) {
    value = zero;
    return code::ok;
  }
  std::string_view s = drop_plus(number.text);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    if (number.magnitude >= 0) return code::overflow;
    value = zero;
    return code::ok;
  }
  if (ec != std::errc{} || end != s.data() + s.size()) return code::not_number;
  return std::isfinite(value) ? code::ok : code::overflow;
}
}  // namespace

bool scan_number(std::string_view text, NumberText& number) {
  number = NumberText{};
  number.text = text;
  const char* p = text.data();
  const char* end = p + text.size();
  number.negative = *p == '-';
  if (number.negative || *p == '+') ++p;
  const char* int_begin = p;
  p = read_digits(p, end, number.mantissa);
  const char* int_end = p;
  const char* frac_begin = p;
  if (p < end && *p == '.') {
    number.integral = false;
    frac_begin = ++p;
    p = read_digits(p, end, number.mantissa);
  }
  const char* frac_end = p;
  number.after_point = static_cast<std::size_t>(frac_end - frac_begin);
  const std::size_t digits = static_cast<std::size_t>(int_end - int_begin) + number.after_point;
  if (digits == 0) return false;
  std::int64_t exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    number.integral = false;
    number.has_exponent = true;
    ++p;
    bool negative = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !is_digit(*p)) return false;
    for (; p < end && is_digit(*p); ++p) {
      if (exponent < k_exponent_cap) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  if (p != end) return false;
  std::size_t zeros = 0;
  const std::int64_t lead = leading_digit(int_begin, int_end, frac_begin, frac_end, zeros);
  number.digits = digits - zeros;
  number.magnitude = zeros == digits ? 0 : lead + exponent;
  return true;
}

int parse_long(std::string_view cell, std::int64_t& value) {
  std::string_view s = trim_spaces(cell);
  if (s.empty()) {
    value = 0;
    return code::ok;
  }
  NumberText number;
  if (!scan_number(s, number) || !number.integral) return code::not_number;
  // Up to 18 digits cannot overflow, which covers nearly every cell.
  if (number.digits <= 18) {
    auto magnitude = static_cast<std::int64_t>(number.mantissa);
    value = number.negative ? -magnitude : magnitude;
    return code::ok;
  }
  s = drop_plus(s);
  auto [stop, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) return code::overflow;
  return stop == s.data() + s.size() && ec == std::errc{} ? code::ok : code::not_number;
}

// Out of line: the flattened row loop would take in the general conversion, which few cells
// reach, and its code for the common cells would be the worse for it.
[[gnu::noinline]] int parse_double(std::string_view cell, double& value) {
  std::string_view s = trim_spaces(cell);
  if (s.empty()) {
    value = 0.0;
    return code::ok;
  }
  NumberText number;
  if (!scan_number(s, number)) return code::not_number;
  if (plain_decimal(number, value)) return code::ok;
  return convert_real(number, value);
}

int add_long(std::int64_t& total, std::int64_t value) {
  std::int64_t sum;
  if (__builtin_add_overflow(total, value, &sum)) return code::overflow;
  total = sum;
  return code::ok;
}

int add_double(double& total, double value) {
  double sum = total + value;
  if (!std::isfinite(sum)) return code::overflow;
  total = sum;
  return code::ok;
}
