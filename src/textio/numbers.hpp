#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "codes.hpp"
#include "textio/fields.hpp"

// Numbers in total cells. An empty cell, or one of ASCII spaces only, is 0. Otherwise the
// cell, trimmed of ASCII spaces on both sides, must be [+-]?[0-9]+ for an integer and
// [+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)? for a real number.

// A cell scanned once against the real-number grammar, for every reader of it: the exact
// fast path, the general conversion and the integer path all read this record.
struct NumberText {
  std::string_view text;  // the cell without its spaces, sign included
  bool negative = false;
  bool integral = true;  // digits only: no point and no exponent
  bool has_exponent = false;
  std::uint64_t mantissa = 0;  // the digits as one integer; wraps past 19 digits
  std::size_t digits = 0;      // before and after the point
  std::size_t after_point = 0;
  // The decimal exponent of the leading nonzero digit (0 for 1 to 9.99..., -1 for 0.1 to
  // 0.99...), exponent included; 0 for a zero value. Not clamped: a huge exponent never
  // cancels against a long run of digits.
  std::int64_t magnitude = 0;
};

// Scans TEXT, already trimmed and not empty, into NUMBER. False when it is not a number.
bool scan_number(std::string_view text, NumberText& number);

// Reads CELL into VALUE. Returns code::ok, code::not_number, or code::overflow when the
// value does not fit in 64 bits.
int parse_long(std::string_view cell, std::int64_t& value);

// Reads CELL into VALUE, correctly rounded. Returns code::ok, code::not_number, or
// code::overflow when the value is beyond the range of a double.
int parse_double(std::string_view cell, double& value);

// The powers of ten a double holds exactly, up to 1e22: a value that is an exact integer over
// one of them is rounded correctly by one IEEE division.
inline constexpr double k_pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The fast paths, for the cells nearly every table holds; each gives what the parse above
// gives, and false for any other cell, which that then reads.

// Cells of at most 8 bytes after the sign, read as one word, with no branch on their length
// (which a loop over the digits mispredicts row after row): the 8 bytes from where the digits
// begin must be readable (a line held in a ByteBuffer, whose slack covers the last cell).
// Integers: [+-]?[0-9]{1,8}; reals: that, or [+-]?[0-9]+\.[0-9]+, below 2^53 over an exact
// power of ten, which one IEEE division rounds correctly.
namespace word_detail {
constexpr std::uint64_t k_ones = 0x0101010101010101ULL;
// The SIZE (1 to 8) bytes at P as one word, shifted up into its high bytes, their first byte
// the lowest of them, and led by zero bytes below; LEAD is the shift, in bits. Only where the
// machine reads words that way round.
inline bool load(const char* p, std::size_t size, std::uint64_t& word, unsigned& lead) {
  if constexpr (std::endian::native != std::endian::little) return false;
  if (size - 1 >= 8) return false;  // none, or more than 8
  std::memcpy(&word, p, sizeof word);
  lead = 8 * static_cast<unsigned>(8 - size);
  word <<= lead;
  return true;
}
// WORD, as load() gives it, less '0' in each byte the cell fills: each byte then holds its
// digit when the cell is all digits. A byte below '0' borrows from the one after it, but is
// then itself 0xd0 or more, so it is still seen by all_digits().
inline std::uint64_t less_zeros(std::uint64_t word, unsigned lead) {
  return word - ((k_ones * '0') << lead);
}
// Whether each byte of DIGITS, from less_zeros(), is 0 to 9: adding 0x76 sets the high bit of
// a byte from 10 to 0x7f, and one of 0x80 or more has it already.
inline bool all_digits(std::uint64_t digits) {
  return (((digits + k_ones * 0x76) | digits) & (k_ones * 0x80)) == 0;
}
// The eight digits of DIGITS, 0 to 9 a byte, first in the low byte, as a number.
inline std::uint64_t value_of(std::uint64_t digits) {
  digits = ((digits * 2561) >> 8) & 0x00ff00ff00ff00ffULL;
  digits = ((digits * 6553601) >> 16) & 0x0000ffff0000ffffULL;
  return (digits * 42949672960001ULL) >> 32;
}
// A high bit in each byte of WORD that holds C.
inline std::uint64_t bytes_of(std::uint64_t word, char c) {
  constexpr std::uint64_t k_lows = 0x7f7f7f7f7f7f7f7fULL;
  const std::uint64_t x = word ^ (k_ones * static_cast<unsigned char>(c));
  return ~(((x & k_lows) + k_lows) | x) & ~k_lows;
}
// CELL's sign, and the bytes after it as load() gives them.
inline bool load_cell(std::string_view cell, bool& negative, std::uint64_t& word, unsigned& lead) {
  const char* p = cell.data();
  if (cell.empty()) return false;
  negative = *p == '-';
  const bool sign = negative || *p == '+';
  return load(p + sign, cell.size() - sign, word, lead);
}
// The SIZE (1 to 8) bytes at P as load() gives them, read from the 8 bytes that end where
// they end, which must be readable.
inline void load_tail(const char* p, std::size_t size, std::uint64_t& word, unsigned& lead) {
  std::memcpy(&word, p + size - 8, sizeof word);
  lead = 8 * static_cast<unsigned>(8 - size);
  word &= ~std::uint64_t{0} << lead;
}
// The SIZE (1 to 19) digits at P as a number, when they are all digits. The bytes read lie
// among them, but for SIZE below 9: then the 8 bytes from P are read, or with TAIL the 8 that
// end where they end.
inline bool read_digits(const char* p, std::size_t size, bool tail, std::uint64_t& value) {
  if constexpr (std::endian::native != std::endian::little) return false;
  std::uint64_t word = 0, digits;
  unsigned lead = 0;
  if (size <= 8) {
    if (tail) {
      load_tail(p, size, word, lead);
    } else if (!load(p, size, word, lead)) {
      return false;
    }
    digits = less_zeros(word, lead);
    value = value_of(digits);
    return all_digits(digits);
  }
  // The last 8 digits, then the 1 to 8 before them, then those before, up to 3 of them.
  std::memcpy(&word, p + size - 8, sizeof word);
  const std::uint64_t low = less_zeros(word, 0);
  std::size_t rest = size - 8;
  std::uint64_t middle = 0, high = 0;
  if (rest > 8) {
    std::memcpy(&word, p + rest - 8, sizeof word);
    middle = less_zeros(word, 0);
    rest -= 8;
  }
  load(p, rest, word, lead);
  high = less_zeros(word, lead);
  if (!all_digits(low) || !all_digits(middle) || !all_digits(high)) return false;
  value = size > 16 ? (value_of(high) * 100000000 + value_of(middle)) * 100000000 + value_of(low)
                    : value_of(high) * 100000000 + value_of(low);
  return true;
}
}  // namespace word_detail

inline bool word_integer(std::string_view cell, std::int64_t& value) {
  using namespace word_detail;
  bool negative;
  std::uint64_t word;
  unsigned lead;
  if (!load_cell(cell, negative, word, lead)) return false;
  const std::uint64_t digits = less_zeros(word, lead);
  if (!all_digits(digits)) return false;
  const auto magnitude = static_cast<std::int64_t>(value_of(digits));
  value = negative ? -magnitude : magnitude;
  return true;
}

inline bool word_decimal(std::string_view cell, double& value) {
  using namespace word_detail;
  bool negative;
  std::uint64_t word;
  unsigned lead;
  if (!load_cell(cell, negative, word, lead)) return false;
  unsigned after_point = 0;
  if (const std::uint64_t dots = bytes_of(word, '.')) {
    const auto at = static_cast<unsigned>(std::countr_zero(dots)) / 8;  // the point's byte
    after_point = 7 - at;
    // "5." and ".5" are the general path's, as is a second point (no digit after removal).
    if (after_point == 0 || at * 8 == lead) return false;
    // The bytes before the point move up into its byte, one more zero byte leading them.
    const std::uint64_t below = (std::uint64_t{1} << (8 * at)) - 1;
    word = ((word & below) << 8) | (word & ~(below | (below + 1) * 0xff));
    lead += 8;
  }
  const std::uint64_t digits = less_zeros(word, lead);
  if (!all_digits(digits)) return false;
  const double magnitude = static_cast<double>(value_of(digits)) / k_pow10[after_point];
  value = negative ? -magnitude : magnitude;
  return true;
}

// Cells of 9 to 19 digits after the sign, read a word at a time, none read past the cell:
// integers [+-]?[0-9]{9,19} that fit in 64 bits; reals [+-]?[0-9]+(\.[0-9]+)? of 9 to 17
// bytes with at most 16 digits, below 2^53 over an exact power of ten.
inline bool wide_integer(std::string_view cell, std::int64_t& value) {
  const char* p = cell.data();
  const char* end = p + cell.size();
  const bool negative = p != end && *p == '-';
  if (p != end && (negative || *p == '+')) ++p;
  const auto size = static_cast<std::size_t>(end - p);
  std::uint64_t magnitude;
  if (size - 9 > 10 || !word_detail::read_digits(p, size, false, magnitude)) return false;
  // Past the range: the general parse says so.
  if (magnitude > std::uint64_t{INT64_MAX} + negative) return false;
  value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
  return true;
}

inline bool wide_decimal(std::string_view cell, double& value) {
  const char* p = cell.data();
  const char* end = p + cell.size();
  const bool negative = p != end && *p == '-';
  if (p != end && (negative || *p == '+')) ++p;
  const auto size = static_cast<std::size_t>(end - p);
  if (size - 9 > 8) return false;
  const auto* point = static_cast<const char*>(std::memchr(p, '.', size));
  const std::size_t whole = point != nullptr ? static_cast<std::size_t>(point - p) : size;
  const std::size_t after_point = point != nullptr ? size - whole - 1 : 0;
  // "5." and ".5" are the general path's, as are more digits than 2^53 has (but for leading
  // zeros, a rare sight).
  if (whole == 0 || (point != nullptr && after_point == 0) || whole + after_point > 16) {
    return false;
  }
  std::uint64_t mantissa, fraction = 0;
  if (!word_detail::read_digits(p, whole, false, mantissa)) return false;
  if (after_point > 0) {
    if (!word_detail::read_digits(point + 1, after_point, true, fraction)) return false;
    mantissa = mantissa * static_cast<std::uint64_t>(k_pow10[after_point]) + fraction;
  }
  if (mantissa > std::uint64_t{1} << 53) return false;
  const double magnitude = static_cast<double>(mantissa) / k_pow10[after_point];
  value = negative ? -magnitude : magnitude;
  return true;
}

// The same for field INDEX of FIELDS, a line held in a ByteBuffer; a field the line lacks is 0.
// A cell's length picks its fast path: the word paths take at most 8 bytes after a sign, the
// wide ones 9 or more; a long cell spares the word path's look at its sign.
inline int field_long(const FieldList& fields, std::size_t index, std::int64_t& value) {
  std::string_view cell = fields.field_text(index);
  return (cell.size() < 10 && word_integer(cell, value)) ||
                 (cell.size() > 8 && wide_integer(cell, value))
             ? code::ok
             : parse_long(cell, value);
}
inline int field_double(const FieldList& fields, std::size_t index, double& value) {
  std::string_view cell = fields.field_text(index);
  return (cell.size() < 10 && word_decimal(cell, value)) ||
                 (cell.size() > 8 && wide_decimal(cell, value))
             ? code::ok
             : parse_double(cell, value);
}

// Adds VALUE to TOTAL; code::overflow (TOTAL unchanged) when the sum does not fit.
int add_long(std::int64_t& total, std::int64_t value);
int add_double(double& total, double value);

// Room for any number the formatters write.
constexpr std::size_t k_number_room = 400;

// Writes VALUE in plain decimal at OUT and returns the end.
char* format_long(char* out, std::int64_t value);

// Writes VALUE as C's "%f" does (six decimals, correctly rounded, no exponent) at OUT and
// returns the end. The same digits on every platform, whatever the locale.
char* format_double(char* out, double value);
