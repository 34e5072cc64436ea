#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codes.hpp"
#include "textio/number_scan.hpp"
#include "textio/simd_code.hpp"
#include "textio/simd_level.hpp"

// Numbers in total cells. An empty cell, or one of ASCII spaces only, is 0. Otherwise the
// cell, trimmed of ASCII spaces on both sides, must be [+-]?[0-9]+ for an integer and
// [+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)? for a real number.

// Reads CELL, any text, into VALUE. Returns code::ok, code::not_number, or code::overflow when
// the value does not fit in 64 bits.
int parse_long(std::string_view cell, std::int64_t& value);

// Reads CELL, any text, into VALUE, correctly rounded. Returns code::ok, code::not_number, or
// code::overflow when the value is beyond the range of a double.
int parse_double(std::string_view cell, double& value);

// NUMBER, as scanned, as an integer into VALUE: as parse_long() returns.
inline int long_of(const NumberText& number, std::int64_t& value) {
  if (!number.integral) return code::not_number;
  // Up to 18 digits cannot overflow, which covers nearly every cell.
  if (number.digits > 18 &&
      (number.digits > 19 || number.mantissa > std::uint64_t{INT64_MAX} + number.negative)) {
    return code::overflow;
  }
  value = static_cast<std::int64_t>(number.negative ? 0 - number.mantissa : number.mantissa);
  return code::ok;
}

// The powers of ten a double holds exactly that a plain decimal's point asks for: at most 19
// digits after it (see double_of()).
inline constexpr double k_pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                     1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

// NUMBER, a plain decimal (no exponent) whose digits are at most 2^53 or that has no point, as
// a real into VALUE, correctly rounded: its digits, an exact integer and exact as a double,
// over an exact power of ten, which one IEEE division rounds correctly, as the conversion of
// an integer does with no point. The exact path for every reader of a cell.
inline void exact_double(const NumberText& number, double& value) {
  const double magnitude = static_cast<double>(number.mantissa) / k_pow10[number.after_point];
  value = number.negative ? -magnitude : magnitude;
}

// NUMBER, as scanned, as a real into VALUE: as parse_double() returns. Out of line: the exact
// path, or for digits above 2^53 an exact integer division, or the general conversion.
int double_of(const NumberText& number, double& value);

// The level of the byte code a row type asks for its cells (see simd_level.hpp): its own
// LEVEL, or the default.
template <class Fields>
constexpr SimdLevel level_of() {
  if constexpr (requires { Fields::level; }) {
    return Fields::level;
  } else {
    return k_simd_default;
  }
}

// Field INDEX of FIELDS (a FieldList, or a row with the same field_text()), a line held in a
// ByteBuffer, read as parse_long() and parse_double() read it; a field the line lacks is 0.
// The fast scan takes nearly every cell, plain decimals of at most 16 bytes; the others,
// spaces around them too, are read again as any text is.
template <class Fields>
inline int field_long(const Fields& fields, std::size_t index, std::int64_t& value) {
  const std::string_view cell = fields.field_text(index);
  NumberText number;
  if (!scan_cell<SimdCode<level_of<Fields>()>, false>(cell, number)) {
    std::int64_t read = 0;  // as in field_double()
    const int result = parse_long(cell, read);
    value = read;
    return result;
  }
  return long_of(number, value);
}
template <class Fields>
inline int field_double(const Fields& fields, std::size_t index, double& value) {
  const std::string_view cell = fields.field_text(index);
  NumberText number;
  if (!scan_cell<SimdCode<level_of<Fields>()>, true>(cell, number)) {
    // Read into a value of its own: the caller's, whose address the call would take, then
    // need not live in memory.
    double read = 0;
    const int result = parse_double(cell, read);
    value = read;
    return result;
  }
  // The fast scan's reals are plain decimals of at most 16 bytes: with a point, at most 15
  // digits, below 2^53.
  exact_double(number, value);
  return code::ok;
}

// Adds VALUE to TOTAL; code::overflow (TOTAL unchanged) when the sum does not fit.
int add_long(std::int64_t& total, std::int64_t value);
int add_double(double& total, double value);
