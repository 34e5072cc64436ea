#include "textio/number_scan.hpp"

#include <cstddef>
#include <cstdint>

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }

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

}  // namespace

bool scan_text(std::string_view text, NumberText& number) {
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
  const auto digits = static_cast<std::size_t>(int_end - int_begin) + number.after_point;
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
