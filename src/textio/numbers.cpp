#include "textio/numbers.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <system_error>

#include "codes.hpp"

namespace {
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

}  // namespace

int parse_long(std::string_view cell, std::int64_t& value) {
  std::string_view s = trim_spaces(cell);
  if (s.empty()) {
    value = 0;
    return code::ok;
  }
  NumberText number;
  if (!scan_text(s, number)) return code::not_number;
  return long_of(number, value);
}

// Out of line: the flattened row loop would take in the byte loop, which few cells reach,
// and its code for the common cells would be the worse for it.
[[gnu::noinline]] int parse_double(std::string_view cell, double& value) {
  std::string_view s = trim_spaces(cell);
  if (s.empty()) {
    value = 0.0;
    return code::ok;
  }
  NumberText number;
  if (!scan_text(s, number)) return code::not_number;
  return double_of(number, value);
}

// Reads NUMBER with the standard conversion. Beyond the range of a double is code::overflow;
// too small to be told from zero is a zero of its sign, as strtod rounds it.
namespace {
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

// NUMBER's value, its mantissa (above 2^53, below 2^64) over 10^1 to 10^19, correctly
// rounded.
int divide_exactly(const NumberText& number, double& value) {
#ifdef __SIZEOF_INT128__
  // The value is M / P, with M above 2^53 and below 2^64, P = 10^1 to 10^19. Shifted so that
  // the quotient Q of M * 2^S by P lies in [2^62, 2^64), one division gives 10 or 11 bits more
  // than a double's 53; those, with whether the division left a remainder, round it half to
  // even. The value is then at least 2^53 / 10^19: a normal double, its bits set directly.
  using u128 = unsigned __int128;
  constexpr std::uint64_t k_tens[] = {1,
                                      10,
                                      100,
                                      1000,
                                      10000,
                                      100000,
                                      1000000,
                                      10000000,
                                      100000000,
                                      1000000000,
                                      10000000000,
                                      100000000000,
                                      1000000000000,
                                      10000000000000,
                                      100000000000000,
                                      1000000000000000,
                                      10000000000000000,
                                      100000000000000000,
                                      1000000000000000000,
                                      10000000000000000000u};
  const std::uint64_t m = number.mantissa, p = k_tens[number.after_point];
  const int s = 63 + std::bit_width(p) - std::bit_width(m);
  const u128 n = static_cast<u128>(m) << s;
  const auto q = static_cast<std::uint64_t>(n / p);
  const bool rest = n != static_cast<u128>(q) * p;
  const int t = std::bit_width(q) - 53;
  std::uint64_t bits53 = q >> t;
  const std::uint64_t below = q & ((std::uint64_t{1} << t) - 1), half = std::uint64_t{1} << (t - 1);
  bits53 += below > half || (below == half && (rest || (bits53 & 1)));
  int exponent = t - s;  // the value is BITS53 * 2^EXPONENT
  if (bits53 >> 53) {    // rounded up to 2^53
    bits53 >>= 1;
    ++exponent;
  }
  const std::uint64_t bits = std::uint64_t{number.negative} << 63 |
                             static_cast<std::uint64_t>(exponent + 52 + 1023) << 52 |
                             (bits53 & ((std::uint64_t{1} << 52) - 1));
  value = std::bit_cast<double>(bits);
  return code::ok;
#else
  return convert_real(number, value);
#endif
}
}  // namespace

int double_of(const NumberText& number, double& value) {
  if (number.has_exponent || number.digits > 19 || number.after_point > 19) {
    return convert_real(number, value);
  }
  if (number.after_point != 0 && number.mantissa > (std::uint64_t{1} << 53)) {
    return divide_exactly(number, value);
  }
  exact_double(number, value);
  return code::ok;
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
