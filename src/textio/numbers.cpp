#include "textio/numbers.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "textio/codes.hpp"

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim_spaces(std::string_view s) {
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
}  // namespace

int parse_long(std::string_view cell, std::int64_t& value) {
  std::string_view s = trim_spaces(cell);
  if (s.empty()) {
    value = 0;
    return code::ok;
  }
  std::size_t i = (s.front() == '+' || s.front() == '-') ? 1 : 0;
  if (i == s.size()) return code::not_number;
  for (std::size_t j = i; j < s.size(); ++j) {
    if (!is_digit(s[j])) return code::not_number;
  }
  s = drop_plus(s);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) return code::overflow;
  return end == s.data() + s.size() && ec == std::errc{} ? code::ok : code::not_number;
}

int parse_double(std::string_view cell, double& value) {
  std::string_view s = trim_spaces(cell);
  if (s.empty()) {
    value = 0.0;
    return code::ok;
  }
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
  return std::to_chars(out, out + k_number_room, value, std::chars_format::fixed, 6).ptr;
}
