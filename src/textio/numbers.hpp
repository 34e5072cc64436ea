#pragma once

#include <cstddef>
#include <cstdint>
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

// The fast paths, for the cells nearly every table holds; each gives what the parse above
// gives, and false for any other cell, which that then reads.

// CELL as [+-]?[0-9]{1,18}: no space, and too few digits to overflow.
inline bool short_integer(std::string_view cell, std::int64_t& value) {
  const char* p = cell.data();
  const char* end = p + cell.size();
  const bool negative = p != end && *p == '-';
  if (p != end && (negative || *p == '+')) ++p;
  if (p == end || end - p > 18) return false;
  std::int64_t magnitude = 0;
  for (; p != end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit > 9) return false;
    magnitude = magnitude * 10 + digit;
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

// CELL as [+-]?[0-9]+(\.[0-9]+)? with at most 15 digits: an integer below 2^53, exact as a
// double, over an exact power of ten, which one IEEE division rounds correctly.
inline bool short_decimal(std::string_view cell, double& value) {
  static constexpr double k_pow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* p = cell.data();
  const char* end = p + cell.size();
  const bool negative = p != end && *p == '-';
  if (p != end && (negative || *p == '+')) ++p;
  if (end - p > 16) return false;  // more than 15 digits and a point
  const char* first = p;
  std::int64_t mantissa = 0;
  unsigned digit;
  for (; p != end && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p) {
    mantissa = mantissa * 10 + digit;
  }
  const char* int_end = p;
  std::ptrdiff_t after_point = 0;
  if (p != end && *p == '.') {
    const char* fraction = ++p;
    for (; p != end && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p) {
      mantissa = mantissa * 10 + digit;
    }
    after_point = p - fraction;
    if (after_point == 0) return false;  // "5." is the general path's
  }
  // Anything after the digits, no digit before the point (".5"), or 16 digits.
  if (p != end || int_end == first || (int_end - first) + after_point > 15) return false;
  double magnitude = static_cast<double>(mantissa);
  if (after_point > 0) magnitude /= k_pow10[after_point];
  value = negative ? -magnitude : magnitude;
  return true;
}

// The same for field INDEX of FIELDS; a field the line lacks is 0.
inline int field_long(const FieldList& fields, std::size_t index, std::int64_t& value) {
  std::string_view cell = fields.field_text(index);
  return short_integer(cell, value) ? code::ok : parse_long(cell, value);
}
inline int field_double(const FieldList& fields, std::size_t index, double& value) {
  std::string_view cell = fields.field_text(index);
  return short_decimal(cell, value) ? code::ok : parse_double(cell, value);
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
