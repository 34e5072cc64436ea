#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "codes.hpp"
#include "textio/byte_buffer.hpp"
#include "textio/fields.hpp"
#include "textio/simd_level.hpp"

#if defined(RUVENKAL_AVX2)
#include <immintrin.h>
#endif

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
  std::size_t digits = 0;      // before and after the point, from the first that is not 0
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
  static_assert(ByteBuffer::covers(sizeof word));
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
// The SIZE (9 to 16) bytes at P as two words, LOW and HIGH, as load() gives one: shifted up
// so that they end at the top of HIGH, their first byte the lowest byte they fill in LOW, led
// by LEAD bits of zero bytes. The 16 bytes from P must be readable.
inline void load_pair(const char* p, std::size_t size, std::uint64_t& low, std::uint64_t& high,
                      unsigned& lead) {
  static_assert(ByteBuffer::covers(sizeof low + sizeof high));
  std::memcpy(&low, p, sizeof low);
  std::memcpy(&high, p + 8, sizeof high);
  lead = 8 * static_cast<unsigned>(16 - size);  // 0 to 56
  // The bytes past the cell leave HIGH at its top; LOW's top bytes move into its bottom.
  high = (high << lead) | (low >> (63 - lead) >> 1);
  low <<= lead;
}
// The 16 digits of LOW and HIGH, from less_zeros(), the first in LOW's low byte, as a number.
inline std::uint64_t value_of(std::uint64_t low, std::uint64_t high) {
  return value_of(low) * 100000000 + value_of(high);
}
// Whether each byte of LOW and HIGH, from less_zeros(), is 0 to 9.
inline bool all_digits(std::uint64_t low, std::uint64_t high) {
  return (((low + k_ones * 0x76) | low | (high + k_ones * 0x76) | high) & (k_ones * 0x80)) == 0;
}
// Takes the point out of LOW and HIGH, as load_pair() gives them, when one is there: the
// bytes before it move up into its byte, and one more zero byte leads them. Sets AFTER_POINT
// to the number of bytes that followed it (0 for none); false when none did.
inline bool drop_point(std::uint64_t& low, std::uint64_t& high, unsigned& lead,
                       unsigned& after_point) {
  after_point = 0;
  std::uint64_t dots = bytes_of(high, '.');
  std::uint64_t* word = &high;
  if (dots != 0) {
    after_point = 7 - static_cast<unsigned>(std::countr_zero(dots)) / 8;
    if (after_point == 0) return false;
  } else if ((dots = bytes_of(low, '.')) != 0) {
    word = &low;
    after_point = 15 - static_cast<unsigned>(std::countr_zero(dots)) / 8;
  } else {
    return true;
  }
  // The point's byte, and those below it in its word; a second point is left to fail the
  // digit test.
  const std::uint64_t one = (dots & (0 - dots)) >> 7, point = one * 0xff, below = one - 1;
  const std::uint64_t carried = word == &high ? low >> 56 : 0;
  *word = ((*word & below) << 8) | (*word & ~(below | point)) | carried;
  if (word == &high) low <<= 8;
  lead += 8;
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

// Cells of 9 to 19 bytes after the sign, read two or three words at once, with no loop: the
// 16 bytes from where the digits begin must be readable, as for the word paths. Integers
// [+-]?[0-9]{9,19} that fit in 64 bits; reals [+-]?[0-9]+(\.[0-9]+)? of 9 to 16 bytes.
inline bool wide_integer(std::string_view cell, std::int64_t& value) {
  using namespace word_detail;
  if constexpr (std::endian::native != std::endian::little) return false;
  const char* p = cell.data();
  const bool negative = !cell.empty() && *p == '-';
  const bool sign = negative || (!cell.empty() && *p == '+');
  p += sign;
  const std::size_t size = cell.size() - sign;
  if (size - 9 > 10) return false;
  // Past 16 digits, the first 1 to 3 in a word of their own, the last 16 as a pair.
  std::uint64_t top = 0, low, high;
  unsigned lead;
  if (size > 16) {
    load(p, size - 16, top, lead);
    top = less_zeros(top, lead);
    p += size - 16;
  }
  load_pair(p, size > 16 ? 16 : size, low, high, lead);
  low = less_zeros(low, lead);
  high = less_zeros(high, 0);
  if (!all_digits(low, high) || !all_digits(top)) return false;
  std::uint64_t magnitude = value_of(low, high);
  // Below 10^19, so no wrap; past the range, the general parse says so.
  if (size > 16) magnitude += value_of(top) * 10000000000000000;
  if (magnitude > std::uint64_t{INT64_MAX} + negative) return false;
  value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
  return true;
}

inline bool wide_decimal(std::string_view cell, double& value) {
  using namespace word_detail;
  if constexpr (std::endian::native != std::endian::little) return false;
  const char* p = cell.data();
  const bool negative = !cell.empty() && *p == '-';
  const bool sign = negative || (!cell.empty() && *p == '+');
  const std::size_t size = cell.size() - sign;
  if (size - 9 > 7) return false;
  std::uint64_t low, high;
  unsigned lead, after_point;
  load_pair(p + sign, size, low, high, lead);
  // "5." and ".5" are the general path's, as is a second point (no digit after removal).
  if (!drop_point(low, high, lead, after_point) || after_point + 1 == size) return false;
  // A point after the first byte of 9 leaves LOW empty, its lead a whole word.
  low = lead < 64 ? less_zeros(low, lead) : 0;
  high = less_zeros(high, 0);
  if (!all_digits(low, high)) return false;
  // With a point, 15 digits at most: below 2^53, exact as a double, and one division rounds
  // the value correctly; 16 digits are an integer, which the conversion rounds correctly.
  const double magnitude = static_cast<double>(value_of(low, high)) / k_pow10[after_point];
  value = negative ? -magnitude : magnitude;
  return true;
}

#if defined(RUVENKAL_AVX2)
// The wide paths with the vector code of the AVX2 level (which has SSSE3 and SSE4.1 too):
// 9 to 16 bytes after the sign moved to the end of one vector by a shuffle, tested and turned
// into a number at once. They take what wide_integer() and wide_decimal() take and give the
// same; integers of 17 to 19 digits go to wide_integer().
namespace vector_detail {
// Shuffles: k_align[SIZE] moves SIZE bytes from the start of a vector to its end, zeros
// before them; k_drop[K] takes out byte K, moving those below it up one, a zero first.
struct Shuffles {
  alignas(16) std::int8_t align[17][16];
  alignas(16) std::int8_t drop[16][16];
};
inline constexpr Shuffles k_shuffles = [] {
  Shuffles t{};
  for (int size = 0; size <= 16; ++size) {
    for (int i = 0; i < 16; ++i) {
      t.align[size][i] = static_cast<std::int8_t>(i < 16 - size ? -128 : i - (16 - size));
    }
  }
  for (int k = 0; k < 16; ++k) {
    for (int i = 0; i < 16; ++i) {
      t.drop[k][i] = static_cast<std::int8_t>(i == 0 ? -128 : i <= k ? i - 1 : i);
    }
  }
  return t;
}();

// The cell's bytes V, moved to the end with LEAD bytes before them, as digits when every one
// of those is a digit: into VALUE.
[[RUVENKAL_AVX2_CODE]] inline bool vector_digits(__m128i v, unsigned lead, std::uint64_t& value) {
  const __m128i zeros = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i digits = _mm_subs_epu8(v, zeros);  // the bytes before, 0, stay 0
  const __m128i below = _mm_sub_epi8(v, zeros);    // a byte below '0' wraps past 9
  const auto ok =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(below, nine), nine)));
  if ((ok | ((1u << lead) - 1)) != 0xffff) return false;
  const __m128i pairs = _mm_maddubs_epi16(digits, _mm_set1_epi16(0x010a));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
  const __m128i eights = _mm_madd_epi16(_mm_packus_epi32(fours, fours), _mm_set1_epi32(0x00012710));
  const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
  value = (both & 0xffffffff) * 100000000 + (both >> 32);
  return true;
}
}  // namespace vector_detail

[[RUVENKAL_AVX2_CODE]] inline bool wide_integer_avx2(std::string_view cell, std::int64_t& value) {
  using namespace vector_detail;
  const char* p = cell.data();
  const bool negative = !cell.empty() && *p == '-';
  const bool sign = negative || (!cell.empty() && *p == '+');
  const std::size_t size = cell.size() - sign;
  if (size - 9 > 7) return wide_integer(cell, value);
  static_assert(ByteBuffer::covers(sizeof(__m128i)));
  const __m128i bytes =
      _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + sign)),
                       _mm_load_si128(reinterpret_cast<const __m128i*>(k_shuffles.align[size])));
  std::uint64_t magnitude;
  if (!vector_digits(bytes, static_cast<unsigned>(16 - size), magnitude)) return false;
  value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
  return true;
}

[[RUVENKAL_AVX2_CODE]] inline bool wide_decimal_avx2(std::string_view cell, double& value) {
  using namespace vector_detail;
  const char* p = cell.data();
  const bool negative = !cell.empty() && *p == '-';
  const bool sign = negative || (!cell.empty() && *p == '+');
  const std::size_t size = cell.size() - sign;
  if (size - 9 > 7) return false;
  static_assert(ByteBuffer::covers(sizeof(__m128i)));
  __m128i bytes =
      _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + sign)),
                       _mm_load_si128(reinterpret_cast<const __m128i*>(k_shuffles.align[size])));
  auto lead = static_cast<unsigned>(16 - size);
  unsigned after_point = 0;
  const auto points =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))));
  if (points != 0) {
    const auto at = static_cast<unsigned>(std::countr_zero(points));
    after_point = 15 - at;
    // "5." and ".5" are the general path's, as is a second point (no digit after removal).
    if (after_point == 0 || at == lead) return false;
    bytes = _mm_shuffle_epi8(bytes,
                             _mm_load_si128(reinterpret_cast<const __m128i*>(k_shuffles.drop[at])));
    ++lead;
  }
  std::uint64_t mantissa;
  if (!vector_digits(bytes, lead, mantissa)) return false;
  // As in wide_decimal(): exact, and one division rounds it correctly.
  const double magnitude = static_cast<double>(mantissa) / k_pow10[after_point];
  value = negative ? -magnitude : magnitude;
  return true;
}
#endif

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

// The wide paths of LEVEL.
template <SimdLevel level>
inline bool wide_integer_at(std::string_view cell, std::int64_t& value) {
#if defined(RUVENKAL_AVX2)
  if constexpr (level == SimdLevel::avx2) return wide_integer_avx2(cell, value);
#endif
  return wide_integer(cell, value);
}
template <SimdLevel level>
inline bool wide_decimal_at(std::string_view cell, double& value) {
#if defined(RUVENKAL_AVX2)
  if constexpr (level == SimdLevel::avx2) return wide_decimal_avx2(cell, value);
#endif
  return wide_decimal(cell, value);
}

// The same for field INDEX of FIELDS (a FieldList, or a row with the same field_text()), a
// line held in a ByteBuffer; a field the line lacks is 0. A cell's length picks its fast path:
// the word paths take at most 8 bytes after a sign, the wide ones 9 or more; a long cell
// spares the word path's look at its sign.
template <class Fields>
inline int field_long(const Fields& fields, std::size_t index, std::int64_t& value) {
  std::string_view cell = fields.field_text(index);
  return (cell.size() < 10 && word_integer(cell, value)) ||
                 (cell.size() > 8 && wide_integer_at<level_of<Fields>()>(cell, value))
             ? code::ok
             : parse_long(cell, value);
}
template <class Fields>
inline int field_double(const Fields& fields, std::size_t index, double& value) {
  std::string_view cell = fields.field_text(index);
  return (cell.size() < 10 && word_decimal(cell, value)) ||
                 (cell.size() > 8 && wide_decimal_at<level_of<Fields>()>(cell, value))
             ? code::ok
             : parse_double(cell, value);
}

// Adds VALUE to TOTAL; code::overflow (TOTAL unchanged) when the sum does not fit.
int add_long(std::int64_t& total, std::int64_t value);
int add_double(double& total, double value);
