/*
 * Checks the decoders from UTF-8 and CP932 to code points, and the UTF-8 encoder, on valid and
 * malformed text. Each case gives a decoder some bytes and compares its verdict, then the
 * characters when the bytes are valid; the UTF-8 test also encodes the characters again.
 */
#include "textio/encodings.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {
// TEXT, whether it is valid in the encoding, and the characters it holds when it is.
struct Case {
  const char* name;
  std::string text;
  bool valid;
  // Left empty for invalid text, where the decoder's output is not compared.
  std::u32string chars;
};

TEST(Encodings, Utf8) {
  const Case cases[] = {
      {"ASCII", "ab", true, U"ab"},
      {"two, three and four bytes", "\xc3\xa9\xe5\xba\x97\xf0\x9f\x98\x80", true, U"é店😀"},
      {"stray continuation byte", "a\x80", false, {}},
      {"missing continuation byte", "\xe5\xba", false, {}},
      {"overlong form", "\xc0\xaf", false, {}},
      {"overlong three-byte form", "\xe0\x80\xaf", false, {}},
      {"surrogate", "\xed\xa0\x80", false, {}},
      {"past U+10FFFF", "\xf4\x90\x80\x80", false, {}},
      {"Shift_JIS is not UTF-8", "\x93\x58\x95\xdc", false, {}},
  };
  for (const Case& c : cases) {
    std::u32string chars;
    EXPECT_EQ(decode_utf8(c.text, chars), c.valid) << c.name;
    if (!c.valid) continue;
    EXPECT_EQ(chars, c.chars) << c.name;
    std::string back;
    // Encoding must give back the very bytes decoded: the three characters of the second case take
    // two, three and four bytes, nine in all.
    for (char32_t code : chars) append_utf8(code, back);
    EXPECT_EQ(back, c.text) << c.name;
  }
}

// There is no way back to compare here, since several codes can share one character: 0x8790 and
// 0x81E0 both decode to ≒.
TEST(Encodings, Cp932) {
  const Case cases[] = {
      {"ASCII, 0x5C and 0x7E as they are", "a\\~", true, U"a\\~"},
      {"kanji", "\x93\x58\x95\xdc", true, U"店舗"},
      {"half-width katakana", "\xb1\xdf", true, U"ｱﾟ"},
      {"the CP932 tilde", "\x81\x60", true, U"～"},
      {"NEC and IBM codes of one character", "\x87\x90\x81\xe0\xee\xe0\xfb\xfc", true, U"≒≒髙髙"},
      {"user-defined area", "\xf0\x40", true, U"\ue000"},
      {"a lead byte at the end", "a\x93", false, {}},
      {"a trail byte out of range", "\x93\x20", false, {}},
      {"bytes no character starts with", "\x80", false, {}},
      {"0xFF", "\xff", false, {}},
  };
  for (const Case& c : cases) {
    std::u32string chars;
    EXPECT_EQ(decode_cp932(c.text, chars), c.valid) << c.name;
    if (c.valid) {
      EXPECT_EQ(chars, c.chars) << c.name;
    }
  }
}
}  // namespace
