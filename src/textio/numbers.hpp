#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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

// The same for field INDEX of FIELDS; a field the line lacks is 0.
inline int field_long(const FieldList& fields, std::size_t index, std::int64_t& value) {
  return parse_long(fields.field_text(index), value);
}
inline int field_double(const FieldList& fields, std::size_t index, double& value) {
  return parse_double(fields.field_text(index), value);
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
