#include "textio/number_format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {
std::string format(double value) {
  char buf[k_number_room];
  return std::string(buf, format_double(buf, value));
}

TEST(FormatDouble, PrintsAsPercentF) {
  EXPECT_EQ(format(0.1 + 0.2), "0.300000");
  EXPECT_EQ(format(2.5), "2.500000");
  EXPECT_EQ(format(-3), "-3.000000");
  EXPECT_EQ(format(1234.5), "1234.500000");
  EXPECT_EQ(format(-0.0), "-0.000000");
  EXPECT_EQ(format(-1e-9), "-0.000000");
  EXPECT_EQ(format(2.0000005), "2.000001");  // just above the tie in binary
  EXPECT_EQ(format(0.0000005), "0.000000");  // just below it
  EXPECT_EQ(format(1e20), "100000000000000000000.000000");
  EXPECT_EQ(format(1.7976931348623157e308).size(), 309 + 7);
}

// The digits C's "%f" gives, by the standard library's own conversion.
std::string reference(double value) {
  char buf[k_number_room];
  return std::string(buf,
                     std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6).ptr);
}

TEST(FormatDouble, MatchesTheStandardConversion) {
  std::mt19937_64 random(20261222);
  std::vector<double> values = {0.0078125,
                                -0.0078125,
                                0.0234375,
                                2.5e-7,
                                4.999999e-7,
                                5e-7,
                                1.5e-6,
                                8.999999999999e12,
                                -8.999999999999e12,
                                9e12,
                                1e-320,
                                0x1p64,
                                std::nextafter(0x1p64, 0.0),
                                0x1p63,
                                -0x1p63,
                                std::nextafter(0x1p63, 0.0),
                                -std::nextafter(0x1p63, 0.0),
                                999999.9999995,
                                0.9999995,
                                4503599627370495.5,
                                1e15 + 0.25};
  for (int i = 0; i < 200000; ++i) {
    values.push_back(std::bit_cast<double>(random()));                        // any bits
    values.push_back(static_cast<double>(random() % 100000000) / 100 + 0.0);  // amounts
    values.push_back(static_cast<double>(random() % 1000000000) / 128);       // exact ties
    values.push_back(
        std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 80)));
    values.push_back(
        std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 14)));
  }
  for (double value : values) {
    if (!std::isfinite(value)) continue;
    ASSERT_EQ(format(value), reference(value)) << std::hexfloat << value;
  }
}

// The whole part and the six decimals are written a pair of digits a multiplication (see
// Pairs in number_format.cpp), exact only within their ranges: every value of them, and
// every six decimals.
TEST(FormatDouble, EveryWholePartAndEveryDecimals) {
  for (std::uint32_t i = 0; i < 2000000; ++i) {
    // A fraction of 1/4 is exact, and leaves the whole part alone.
    const double whole = i + 0.25;
    ASSERT_EQ(format(whole), reference(whole)) << i;
    // I as the decimals, after whole parts of one digit and of five: 5.000001 is the double
    // nearest, its error far below half of the last decimal.
    if (i < 1000000) {
      for (const double base : {0.0, 5.0, 98765.0}) {
        const double value = base + i / 1e6;
        ASSERT_EQ(format(value), reference(value)) << std::hexfloat << value;
      }
    }
  }
}

// A fraction with a last binary digit at 2^-7 is a tie at the seventh decimal (1/128 is
// 0.0078125), where the exact binary value must round half to even; at every binary
// magnitude a tie can have (whole parts of 0 to 45 bits), and the doubles either side of each.
TEST(FormatDouble, TiesAtEveryMagnitude) {
  std::mt19937_64 random(20270103);
  for (int bits = 0; bits <= 45; ++bits) {
    for (int i = 0; i < 200; ++i) {
      const std::uint64_t top = std::uint64_t{1} << bits;  // WHOLE of BITS bits
      const std::uint64_t whole = top / 2 + random() % (top - top / 2);
      const double tie = static_cast<double>(whole) + static_cast<double>(random() % 128 | 1) / 128;
      for (const double value : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300)}) {
        ASSERT_EQ(format(value), reference(value)) << std::hexfloat << value;
        ASSERT_EQ(format(-value), reference(-value)) << std::hexfloat << value;
      }
    }
  }
}

// Where the ways of splitting a value meet: the common one takes 2^-11 up to 2^52, 128 bits the
// smaller ones, a shift the whole numbers up to 2^64, the standard conversion all above; and
// powers of two with their neighbours, where the shift of each changes.
TEST(FormatDouble, AtTheEdgesOfEachWay) {
  std::vector<double> values = {0x1p-11, 0x1p52, 0x1p64, 0x1p-21, 5e-7, 4.999999999e-7};
  for (int e = -30; e <= 70; ++e) values.push_back(std::ldexp(1.0, e));
  for (int e = -30; e <= 70; ++e) values.push_back(std::ldexp(1.0 + 0x1p-52 * 12345, e));
  const std::size_t edges = values.size();
  for (std::size_t i = 0; i < edges; ++i) {
    values.push_back(std::nextafter(values[i], 0.0));
    values.push_back(std::nextafter(values[i], 1e300));
  }
  values.push_back(std::numeric_limits<double>::denorm_min());
  values.push_back(std::numeric_limits<double>::min());
  for (const double value : values) {
    ASSERT_EQ(format(value), reference(value)) << std::hexfloat << value;
    ASSERT_EQ(format(-value), reference(-value)) << std::hexfloat << value;
  }
}

TEST(FormatLong, PrintsPlainDecimal) {
  char buf[k_number_room];
  EXPECT_EQ(std::string(buf, format_long(buf, 0)), "0");
  EXPECT_EQ(std::string(buf, format_long(buf, std::numeric_limits<std::int64_t>::min())),
            "-9223372036854775808");
  EXPECT_EQ(std::string(buf, format_long(buf, std::numeric_limits<std::int64_t>::max())),
            "9223372036854775807");
  // Every length, and the powers of ten and their neighbours, where each digit group begins.
  std::vector<std::int64_t> values;
  for (std::int64_t ten = 1; ten <= INT64_MAX / 10; ten *= 10) {
    for (std::int64_t v : {ten - 1, ten, ten + 1, 2 * ten - 1, 9 * ten, ten * 10 - 1}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  // Every value up to past 10^6, where the digits are written in pairs.
  for (std::int64_t v = 0; v < 2000000; ++v) {
    values.push_back(v);
    values.push_back(-v);
  }
  std::mt19937_64 random(20261226);
  for (int i = 0; i < 100000; ++i) {
    values.push_back(static_cast<std::int64_t>(random()));
    values.push_back(static_cast<std::int64_t>(random() >> (random() % 64)));
  }
  for (std::int64_t v : values) {
    char want[32];
    ASSERT_EQ(std::string(buf, format_long(buf, v)),
              std::string(want, std::to_chars(want, want + sizeof want, v).ptr));
  }
}
}  // namespace
