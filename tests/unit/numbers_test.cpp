#include "textio/numbers.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "codes.hpp"
#include "support/simd_levels.hpp"
#include "textio/number_scan.hpp"
#include "textio/simd_code.hpp"
#include "textio/simd_level.hpp"

namespace {
struct LongCase {
  std::string_view cell;
  int result;
  std::int64_t value;
};

TEST(ParseLong, AcceptsPlainIntegersOnly) {
  const LongCase cases[] = {
      {"", code::ok, 0},
      {"   ", code::ok, 0},
      {"42", code::ok, 42},
      {" 12 ", code::ok, 12},
      {"+5", code::ok, 5},
      {"-5", code::ok, -5},
      {"007", code::ok, 7},
      {"9223372036854775807", code::ok, std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", code::ok, std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", code::overflow, 0},
      {"-9223372036854775809", code::overflow, 0},
      {"99999999999999999999999", code::overflow, 0},
      {"1.5", code::not_number, 0},
      {"abc", code::not_number, 0},
      {"12abc", code::not_number, 0},
      {"1,234", code::not_number, 0},
      {"1 2", code::not_number, 0},
      {"+", code::not_number, 0},
      {"-", code::not_number, 0},
      {"+-1", code::not_number, 0},
      {"1e3", code::not_number, 0},
      {"\x82\x50", code::not_number, 0},  // a full-width digit one
  };
  for (const LongCase& c : cases) {
    std::int64_t value = -999;
    EXPECT_EQ(parse_long(c.cell, value), c.result) << "[" << c.cell << "]";
    if (c.result == code::ok) {
      EXPECT_EQ(value, c.value) << "[" << c.cell << "]";
    }
  }
}

struct DoubleCase {
  std::string_view cell;
  int result;
  double value;
};

TEST(ParseDouble, AcceptsDecimalNotationOnly) {
  const DoubleCase cases[] = {
      {"", code::ok, 0.0},
      {"  ", code::ok, 0.0},
      {"1.5", code::ok, 1.5},
      {" 2.25 ", code::ok, 2.25},
      {".5", code::ok, 0.5},
      {"5.", code::ok, 5.0},
      {"+.5", code::ok, 0.5},
      {"-2.5e-1", code::ok, -0.25},
      {"1E+3", code::ok, 1000.0},
      {"10", code::ok, 10.0},
      {"1e-400", code::ok, 0.0},
      {"0e999999", code::ok, 0.0},
      {"1.7976931348623157e308", code::ok, 1.7976931348623157e308},
      {"1e400", code::overflow, 0},
      {"1.8e308", code::overflow, 0},
      {"inf", code::not_number, 0},
      {"nan", code::not_number, 0},
      {"infinity", code::not_number, 0},
      {"0x10", code::not_number, 0},
      {".", code::not_number, 0},
      {"1e", code::not_number, 0},
      {"e5", code::not_number, 0},
      {"1.2.3", code::not_number, 0},
      {"1,5", code::not_number, 0},
      {"- 1", code::not_number, 0},
  };
  for (const DoubleCase& c : cases) {
    double value = -999;
    EXPECT_EQ(parse_double(c.cell, value), c.result) << "[" << c.cell << "]";
    if (c.result == code::ok) {
      EXPECT_EQ(value, c.value) << "[" << c.cell << "]";
    }
  }
}

// A cell's magnitude is its digits and its exponent together: a long run of digits must never
// cancel a huge exponent, whichever way the two point.
TEST(ParseDouble, LongDigitsAndHugeExponentsDoNotCancel) {
  const std::string zeros(100000, '0');
  struct Case {
    std::string cell;
    int result;
    double value;
  };
  const Case cases[] = {
      {"0." + zeros + "1e1000000", code::overflow, 0},  // about 1e899999
      {"1" + zeros + "e-1000000", code::ok, 0.0},       // about 1e-900000
      {"-1" + zeros + "e-1000000", code::ok, -0.0},    {"0." + zeros + "1e100005", code::ok, 1e4},
      {"1" + zeros + "e-99990", code::ok, 1e10},       {zeros + "1.5e3", code::ok, 1500.0},
      {"1e99999999999999999999", code::overflow, 0},   {"1e-99999999999999999999", code::ok, 0.0},
      {"0e99999999999999999999", code::ok, 0.0},       {"9.9e308", code::overflow, 0},
      {"4e-324", code::ok, 4.9406564584124654e-324},   {"1e-325", code::ok, 0.0},
  };
  for (const Case& c : cases) {
    double value = -999;
    EXPECT_EQ(parse_double(c.cell, value), c.result) << c.cell.substr(0, 40);
    if (c.result == code::ok) {
      EXPECT_EQ(value, c.value) << c.cell.substr(0, 40);
      EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.cell.substr(0, 40);
    }
  }
}

TEST(ParseDouble, TinyNegativeKeepsItsSign) {
  double value = 1;
  ASSERT_EQ(parse_double("-1e-400", value), code::ok);
  EXPECT_TRUE(value == 0.0 && std::signbit(value));
}

TEST(AddLong, RefusesToWrap) {
  constexpr auto k_max = std::numeric_limits<std::int64_t>::max();
  constexpr auto k_min = std::numeric_limits<std::int64_t>::min();
  std::int64_t total = 2147483647;
  EXPECT_EQ(add_long(total, 1), code::ok);
  EXPECT_EQ(total, 2147483648);
  total = k_max;
  EXPECT_EQ(add_long(total, 1), code::overflow);
  EXPECT_EQ(total, k_max);
  total = k_min;
  EXPECT_EQ(add_long(total, -1), code::overflow);
  EXPECT_EQ(add_long(total, k_max), code::ok);
  EXPECT_EQ(total, -1);
}

TEST(AddDouble, RefusesInfinity) {
  double total = 1.7e308;
  EXPECT_EQ(add_double(total, 1.7e308), code::overflow);
  EXPECT_EQ(total, 1.7e308);
  EXPECT_EQ(add_double(total, -1.7e308), code::ok);
  EXPECT_EQ(total, 0.0);
}
}  // namespace

namespace {
// CELL's value as exact integer arithmetic gives it: false when it is not [+-]?[0-9]+ or lies
// outside 64 bits.
bool exact_long(std::string_view cell, std::int64_t& value) {
  bool negative = false;
  if (!cell.empty() && (cell[0] == '-' || cell[0] == '+')) {
    negative = cell[0] == '-';
    cell.remove_prefix(1);
  }
  if (cell.empty()) return false;
  unsigned __int128 magnitude = 0;
  for (char c : cell) {
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
    if (magnitude > (unsigned __int128){1} << 64) return false;
  }
  const auto most = static_cast<unsigned __int128>(INT64_MAX) + (negative ? 1 : 0);
  if (magnitude > most) return false;
  value = negative ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(magnitude))
                   : static_cast<std::int64_t>(magnitude);
  return true;
}

bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// A cell as a row of LEVEL holds it: one field, in a line that goes on past it.
template <SimdLevel level_>
struct HeldCell {
  static constexpr SimdLevel level = level_;
  std::string_view cell;
  std::string_view field_text(std::size_t) const { return cell; }
};

// The shape the fast scan takes, written plainly: [+-]?[0-9]+ for an integer, and for a real
// that or [+-]?[0-9]+\.[0-9]+; at most 16 bytes, the sign included.
struct Shape {
  bool integer = false, decimal = false;
};
Shape shape_of(std::string_view cell) {
  Shape shape;
  if (cell.size() > 16) return shape;
  if (!cell.empty() && (cell[0] == '-' || cell[0] == '+')) cell.remove_prefix(1);
  const std::size_t point = cell.find('.');
  const auto digits_only = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  shape.integer = digits_only(cell);
  shape.decimal =
      shape.integer || (point != std::string_view::npos && digits_only(cell.substr(0, point)) &&
                        digits_only(cell.substr(point + 1)));
  return shape;
}

// Reads CELL, held as a line holds it with AFTER repeated past it, with the code of LEVEL:
// the fast scan takes exactly the cells of its shape, and what it gives, and what the row's
// reading of the cell gives, are the values of exact integer arithmetic and of strtod(); the
// row reads every other cell as any text is read. TAKEN counts the cells the scan took.
template <SimdLevel level>
void check_cell(const std::string& cell, char after, int& taken) {
  using Code = SimdCode<level>;
  SCOPED_TRACE(cell);
  const Shape shape = shape_of(cell);
  const std::string padded = cell + std::string(16, after);
  const HeldCell<level> row{std::string_view(padded.data(), cell.size())};
  std::int64_t exact = 0;
  const bool is_long = exact_long(cell, exact);
  const double want = std::strtod(cell.c_str(), nullptr);

  NumberText number;
  const bool long_taken = scan_cell<Code, false>(row.cell, number);
  ASSERT_EQ(long_taken, shape.integer);
  if (long_taken) {
    ++taken;
    std::int64_t value = 0;
    ASSERT_EQ(long_of(number, value), code::ok);
    ASSERT_EQ(value, exact);
  }
  number = NumberText{};
  const bool real_taken = scan_cell<Code, true>(row.cell, number);
  ASSERT_EQ(real_taken, shape.decimal);
  if (real_taken) {
    ++taken;
    double value = 0;
    exact_double(number, value);
    ASSERT_TRUE(same_bits(value, want)) << value << " for " << want;
  }

  std::int64_t whole = 0, general_whole = 0;
  const int long_result = field_long(row, 1, whole);
  ASSERT_EQ(long_result, parse_long(cell, general_whole));
  if (is_long) {
    ASSERT_EQ(long_result, code::ok);
    ASSERT_EQ(whole, exact);
  }
  double real = 0, general_real = 0;
  const int real_result = field_double(row, 1, real);
  ASSERT_EQ(real_result, parse_double(cell, general_real));
  if (real_result == code::ok) {
    ASSERT_TRUE(same_bits(real, general_real));
    if (cell.find_first_not_of(' ') != std::string::npos) {
      ASSERT_TRUE(same_bits(real, want)) << real << " for " << want;
    }
  }
}

template <typename Level>
class FastScan : public AtEachLevel<Level> {};
TYPED_TEST_SUITE(FastScan, SimdLevels);

// Many cells of every length, sign, point and stray byte.
TYPED_TEST(FastScan, ReadsEveryCellAsTheReferencesDo) {
  std::mt19937 random(3);
  // The bytes either side of the digits, and a digit with its high bit set, where a word-wide
  // digit test slips.
  const char alphabet[] = "0123456789000.+- e/:\xb5";
  int taken = 0;
  for (int round = 0; round < 400000; ++round) {
    std::string cell;
    for (std::size_t size = random() % 24; cell.size() < size;) {
      cell += random() % 8 == 0 ? alphabet[random() % (sizeof alphabet - 1)]
                                : static_cast<char>('0' + random() % 10);
    }
    if (random() % 3 == 0) cell.insert(0, 1, "+-"[random() % 2]);
    // The scan reads past the cell: what follows it there must not matter.
    check_cell<TestFixture::level>(cell, "0.9\t-"[random() % 5], taken);
    if (this->HasFatalFailure()) return;
  }
  // The comparison is not empty.
  EXPECT_GT(taken, 100000);
}

// The largest and smallest integers of 19 digits, reals at 2^53 and around it, and the cells
// at the fast scan's edges: 8 and 9 bytes, 16 and 17, a sign among them.
TYPED_TEST(FastScan, ReadsTheCellsAtItsLimits) {
  int taken = 0;
  for (const char* cell : {"9223372036854775807",
                           "-9223372036854775808",
                           "9223372036854775808",
                           "-9223372036854775809",
                           "9999999999999999999",
                           "0000000000000000001",
                           "9007199254740992",
                           "9007199254740993",
                           "900719925474099.2",
                           "90071992547409.93",
                           "0.000000000000000001",
                           "1234567890.123456789",
                           "123456789012345678.9",
                           "-0.00000000",
                           "12345678.",
                           ".12345678",
                           "12345678",
                           "-1234567",
                           "123456789",
                           "-12345678",
                           "1234567.",
                           "-123456.7",
                           "-.1234567",
                           "9999999999999999",
                           "-999999999999999",
                           "99999999999999999",
                           "-9999999999999999",
                           "999999999999999.9",
                           "-99999999999999.9",
                           "1.23456789012345",
                           "+1.2345678901234",
                           "+",
                           "-",
                           ".",
                           "-.",
                           "+5",
                           "-0"}) {
    check_cell<TestFixture::level>(cell, '7', taken);
    if (this->HasFatalFailure()) return;
  }
  EXPECT_GT(taken, 20);
}

// The scan tests every byte of a cell at once, where a byte's carry may reach the next one:
// every pair of bytes, side by side among digits, a sign and a point, short cells and long
// ones, in a word, two words or one vector.
TYPED_TEST(FastScan, ReadsEveryPairOfBytes) {
  const std::string shapes[] = {"ab",
                                "1ab",
                                "ab9",
                                "12ab3456",
                                "-ab0",
                                "+9ab",
                                "a.b",
                                "4.ab",
                                "ab.5",
                                "1234567ab",
                                "ab3456789012",
                                "-123456789012ab",
                                "12345678901ab4.8",
                                "1234567.ab",
                                "1ab.4567890",
                                "123456789012.a5b"};
  int taken = 0;
  for (int a = 1; a < 256; ++a) {
    for (int b = 1; b < 256; ++b) {
      for (std::string cell : shapes) {
        cell[cell.find('a')] = static_cast<char>(a);
        cell[cell.find('b')] = static_cast<char>(b);
        check_cell<TestFixture::level>(cell, '7', taken);
        if (this->HasFatalFailure()) return;
      }
    }
  }
  EXPECT_GT(taken, 1000);
}

// Every way of reading CELL against an independent reference, strtod() and exact integer
// arithmetic, never against the program's own general parse: parse_long() and parse_double(),
// and field_long() and field_double() at every level, from a row that goes on past the cell.
void check_against_references(const std::string& cell) {
  SCOPED_TRACE(cell);
  std::int64_t exact = 0;
  const bool is_long = exact_long(cell, exact);
  const double want = std::strtod(cell.c_str(), nullptr);
  const std::string padded = cell + std::string(16, '7');
  const std::string_view in_row(padded.data(), cell.size());
  const auto check_long = [&](int result, std::int64_t value) {
    if (is_long) {
      EXPECT_EQ(result, code::ok);
      EXPECT_EQ(value, exact);
    }
  };
  const auto check_double = [&](int result, double value) {
    EXPECT_EQ(result, std::isinf(want) ? code::overflow : code::ok);
    if (result == code::ok) {
      EXPECT_TRUE(same_bits(value, want)) << value << " for " << want;
    }
  };
  std::int64_t whole = 0;
  const int long_result = parse_long(cell, whole);
  check_long(long_result, whole);
  double real = 0;
  const int real_result = parse_double(cell, real);
  check_double(real_result, real);
  const auto at_level = [&]<SimdLevel level>() {
    constexpr const char* k_names[] = {"portable", "sse2", "avx2"};
    if (choose_simd(k_names[static_cast<int>(level)], cpu_features()) != level) return;
    const HeldCell<level> row{in_row};
    std::int64_t field_whole = 0;
    const int field_long_result = field_long(row, 1, field_whole);
    check_long(field_long_result, field_whole);
    double field_real = 0;
    const int field_real_result = field_double(row, 1, field_real);
    check_double(field_real_result, field_real);
  };
  at_level.template operator()<SimdLevel::portable>();
#if defined(RUVENKAL_SSE2)
  at_level.template operator()<SimdLevel::sse2>();
#endif
#if defined(RUVENKAL_AVX2)
  at_level.template operator()<SimdLevel::avx2>();
#endif
}

// Each path at its limits: digit counts 1 to 20 with the point at every place, the edges of
// 2^53 (where a double stops holding every integer) and of 2^63 and 2^64, exponents, and two
// cells past the general path's limits (19 digits before a point, and more than 2^53 in the
// digits of a short real), whose values only a correct reading gets.
TEST(Numbers, EveryPathAgreesWithAnIndependentReference) {
  std::vector<std::string> cells = {"1844674407370955161.7",
                                    "10144033133738.949",
                                    "9007199254740992",
                                    "9007199254740993",
                                    "9007199254740991.5",
                                    "900719925474099.25",
                                    "9223372036854775807",
                                    "9223372036854775808",
                                    "-9223372036854775808",
                                    "-9223372036854775809",
                                    "18446744073709551615",
                                    "18446744073709551616",
                                    "18446744073709551617",
                                    "0.1",
                                    "1e22",
                                    "1e23",
                                    "123456789e-5",
                                    "4.9e-324",
                                    "2.2250738585072014e-308",
                                    "1.7976931348623157e308",
                                    "17976931348623157e292",
                                    "0.000000000000000000001",
                                    "99999999999999999999e-20"};
  // Plain decimals of 17 to 19 digits, more than 2^53 in their digits, which an integer
  // division rounds: ties to even and either side of them (2^53 + 1 and + 3 are halves), three
  // whose quotient's extra bits are a half exactly but which lie above it, as only the
  // division's remainder tells, a carry into the next power of two (2^54 - 0.1), the most
  // digits and the most after the point, leading zeros that do not count, and the limits past
  // which the general conversion reads them.
  for (const char* cell :
       {"9007199254740993.0", "9007199254740993.001", "9007199254740995.0", "9007199254740994.9",
        "75897389895.570961", "56476026.443926204", "8554.40766534039085", "18014398509481983.9",
        "9999999999999999.999", "0.9999999999999999999", "1.000000000000000001",
        "0000000000000012345678901234567.89", "-10144033133738.949", "0.0000000000000000001",
        "0.00000000000000000001234", "0.00000000000000000012345", "12345678901234567890.1",
        "1844674407370955161.5"}) {
    cells.push_back(cell);
  }
  std::mt19937_64 random(35);
  for (std::size_t digits = 1; digits <= 20; ++digits) {
    for (int round = 0; round < 40; ++round) {
      std::string text;
      for (std::size_t i = 0; i < digits; ++i) {
        text += static_cast<char>('0' + (i == 0 && round % 2 ? 9 : random() % 10));
      }
      for (std::size_t point = 0; point <= digits; ++point) {
        std::string cell = text;
        if (point < digits) cell.insert(point, 1, '.');
        cells.push_back(cell);
        cells.push_back("-" + cell);
      }
    }
  }
  for (const std::string& cell : cells) {
    check_against_references(cell);
    if (HasFailure()) return;
  }
}
}  // namespace
