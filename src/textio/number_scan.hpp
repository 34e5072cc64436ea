#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "textio/byte_buffer.hpp"
#include "textio/simd_code.hpp"

// The scan of a number cell, against the real-number grammar
// [+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)? (an integer is [+-]?[0-9]+ of it),
// into one record, NumberText, which the integer reading and the real one both take
// (numbers.hpp). The sign, the point and the exponent are read here and nowhere else.
//
// The common cell, of at most 16 bytes with its sign, digits with at most one point between
// them, is read by scan_cell() with no loop and no branch on its length, which a loop over
// the digits mispredicts row after row: up to 8 bytes as one word, 9 to 16 as two words or,
// at a level that has them, one vector (Code::digits()), with the rules of its sign and its
// point in take_marks(). Any other cell, and any text whose bytes after it cannot be read,
// goes through the byte loop, scan_text().

struct NumberText {
  bool negative = false;
  bool integral = true;  // digits only: no point and no exponent
  bool has_exponent = false;
  // The digits as one integer, and how many there are from the first that is not 0 (at most
  // that many when the scan did not skip leading zeros): when at most 19, exact.
  std::uint64_t mantissa = 0;
  std::size_t digits = 0;
  std::size_t after_point = 0;  // digits after the point
  // For the general conversion (scan_text() alone sets them): the cell without its spaces,
  // sign included, and the decimal exponent of its leading nonzero digit (0 for 1 to 9.99...,
  // -1 for 0.1 to 0.99...), exponent included, 0 for a zero value. Not clamped: a huge
  // exponent never cancels against a long run of digits.
  std::string_view text;
  std::int64_t magnitude = 0;
};

// Scans TEXT, already trimmed and not empty, byte by byte into NUMBER: any cell, the bytes
// after it unread. False when it is not a number.
bool scan_text(std::string_view text, NumberText& number);

namespace number_words {
constexpr std::uint64_t k_ones = 0x0101010101010101ULL;
constexpr std::uint64_t k_highs = k_ones * 0x80;

// The 8 bytes at P, each less '0' by XOR (a digit is then 0 to 9, with no borrow into the
// next byte), the first the lowest.
inline std::uint64_t load(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word ^ (k_ones * '0');
}
// The high bit of each byte of X that is not 0 to 9. Adding 0x76 sets it for 10 to 0x7f, and a
// byte of 0x80 or more has it already; only a byte of 0x8a or more carries into the next one,
// which it can then set for a 9 there, but that byte is marked itself: a byte that is no digit
// is always marked, and no byte is marked wrongly below the first one that is no digit.
inline std::uint64_t odd_bytes(std::uint64_t x) { return ((x + k_ones * 0x76) | x) & k_highs; }
// One bit a byte of MARKS (high bits, as odd_bytes() gives), the lowest byte's lowest.
inline std::uint32_t byte_bits(std::uint64_t marks) {
  return static_cast<std::uint32_t>(((marks >> 7) * 0x0102040810204080ULL) >> 56);
}
// The eight digits of DIGITS, 0 to 9 a byte, first in the low byte, as a number.
inline std::uint64_t value_of(std::uint64_t digits) {
  digits = ((digits * 2561) >> 8) & 0x00ff00ff00ff00ffULL;
  digits = ((digits * 6553601) >> 16) & 0x0000ffff0000ffffULL;
  return (digits * 42949672960001ULL) >> 32;
}
// WORD without its byte AT: the bytes below it move up one, a zero byte first.
inline std::uint64_t drop_byte(std::uint64_t word, unsigned at) {
  const std::uint64_t below = (std::uint64_t{1} << (8 * at)) - 1;
  return ((word & below) << 8) | (word & ~(below | (below + 1) * 0xff));
}
}  // namespace number_words

// The rules of the bytes of a cell that are not digits, for every step of the fast scan, in
// the step's own marks (MASK: a bit for each byte, or its high bit, the cell's first byte the
// lowest): ODD marks the bytes that are no digit, FIRST the cell's first byte, LAST its last,
// and a byte's mark shifted by STEP is the next one's. A sign may lead the cell: NEGATIVE is
// set from it (the step then reads its byte as a 0). When POINT, one point may stand among the
// digits with a digit on each side ("5." and ".5" are numbers too, left to the byte loop): its
// mark is set in POINT_MARK, 0 for none (the step then drops its byte). IS_POINT(mark) says
// whether the byte of a mark is a point, P[0] is the first byte.
template <bool point, class Mask, class IsPoint>
inline bool take_marks(const char* p, Mask odd, Mask first, Mask last, unsigned step,
                       bool& negative, bool& sign, Mask& point_mark, IsPoint is_point) {
  sign = (odd & first) != 0;
  if (sign) [[unlikely]] {
    if (*p != '-' && *p != '+') return false;
    negative = *p == '-';
    if (first == last) return false;  // a sign alone
    odd ^= first;
    first <<= step;
  }
  point_mark = 0;
  if (odd == 0) return true;
  if constexpr (!point) {
    return false;
  } else {
    point_mark = odd;
    return (odd & (odd - 1)) == 0 && (odd & (first | last)) == 0 && is_point(odd);
  }
}

// The steps of the fast scan (see Code::digits() for the vector one): the SIZE bytes at P, a
// whole cell, read as take_marks() says into NUMBER's sign, mantissa and digits after the
// point (which stay as they were when there is no sign, no point). False when they are
// anything else.

// SIZE from 1 to 8, in one word.
template <bool point>
inline bool word_digits(const char* p, std::size_t size, NumberText& number) {
  using namespace number_words;
  // Moved up to the top of the word, led by zero bytes: the leading digits 0.
  const unsigned lead = 8 * static_cast<unsigned>(8 - size);
  std::uint64_t x = load(p) << lead;
  const std::uint64_t odd = odd_bytes(x);
  // Most integers are plain digits; nearly every real has a point.
  if (__builtin_expect(odd != 0, point)) {
    bool sign;
    std::uint64_t mark;
    const auto is_point = [x](std::uint64_t mark) {
      return ((x >> (std::countr_zero(mark) - 7)) & 0xff) == ('.' ^ '0');
    };
    if (!take_marks<point>(p, odd, std::uint64_t{0x80} << lead, std::uint64_t{1} << 63, 8,
                           number.negative, sign, mark, is_point)) {
      return false;
    }
    if (sign) x &= ~(std::uint64_t{0xff} << lead);
    if (mark != 0) {
      // The point's byte dropped: those below it move up one, a zero byte first.
      const auto bit = static_cast<unsigned>(std::countr_zero(mark));  // its high bit
      const std::uint64_t below = (std::uint64_t{1} << (bit - 7)) - 1;
      x = ((x & below) << 8) | (x >> bit >> 1 << bit << 1);
      number.after_point = (63 - bit) / 8;
    }
  }
  number.mantissa = value_of(x);
  return true;
}

// SIZE from 9 to 16, in two words: LOW, then HIGH, which ends at the cell's last byte.
template <bool point>
inline bool pair_digits(const char* p, std::size_t size, NumberText& number) {
  using namespace number_words;
  const unsigned lead = 8 * static_cast<unsigned>(16 - size);  // 0 to 56
  std::uint64_t low = load(p), high = load(p + 8);
  // The bytes past the cell leave HIGH at its top; LOW's top bytes move into its bottom.
  high = (high << lead) | (low >> (63 - lead) >> 1);
  low <<= lead;
  const std::uint64_t odd_low = odd_bytes(low), odd_high = odd_bytes(high);
  if (__builtin_expect((odd_low | odd_high) != 0, point)) {
    // A bit for each of the 16 bytes, the cell's from LEAD / 8 on.
    const std::uint32_t odd = byte_bits(odd_low) | byte_bits(odd_high) << 8;
    bool sign;
    std::uint32_t mark;
    const auto is_point = [p, lead](std::uint32_t mark) {
      return p[std::countr_zero(mark) - lead / 8] == '.';
    };
    if (!take_marks<point>(p, odd, 1u << lead / 8, 1u << 15, 1, number.negative, sign, mark,
                           is_point)) {
      return false;
    }
    if (sign) low &= ~(std::uint64_t{0xff} << lead);
    if (mark != 0) {
      const auto place = static_cast<unsigned>(std::countr_zero(mark));
      if (place >= 8) {
        high = drop_byte(high, place - 8) | (low >> 56);
        low <<= 8;
      } else {
        low = drop_byte(low, place);
      }
      number.after_point = 15 - place;
    }
  }
  number.mantissa = value_of(low) * 100000000 + value_of(high);
  return true;
}

// Scans CELL into NUMBER with the code of level CODE, reading a point only when POINT (an
// integer has none: a point then fails as any other byte does). The 16 bytes from the cell's
// start must be readable, as a line held in a ByteBuffer leaves them. False when the fast scan
// does not take the cell, which scan_text() then reads; NUMBER is then of no use.
template <class Code, bool point>
inline bool scan_cell(std::string_view cell, NumberText& number) {
  static_assert(ByteBuffer::covers(16));
  if constexpr (std::endian::native != std::endian::little) return false;
  const char* p = cell.data();
  const std::size_t size = cell.size();
  bool taken;
  if (size - 1 < 8) {
    taken = word_digits<point>(p, size, number);
  } else if (size - 9 < 8) {
    if constexpr (Code::number_vectors) {
      const auto marks = [&](std::uint32_t odd, std::uint32_t first, bool& sign,
                             std::uint32_t& mark) {
        return take_marks<point>(p, odd, first, 1u << 15, 1, number.negative, sign, mark,
                                 [p, first](std::uint32_t at) {
                                   return p[std::countr_zero(at) - std::countr_zero(first)] == '.';
                                 });
      };
      taken = Code::template digits<point>(p, size, number.mantissa, number.after_point, marks);
    } else {
      taken = pair_digits<point>(p, size, number);
    }
  } else {
    return false;
  }
  number.integral = number.after_point == 0;
  number.digits = size;  // at most that many
  return taken;
}
