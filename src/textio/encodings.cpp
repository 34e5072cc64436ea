/*
 * Turns bytes into code points and code points back into UTF-8. CP932 goes through two lookup
 * tables, one for single bytes and one for pairs, while UTF-8 is worked out by bit arithmetic.
 * Both decoders clear CHARS first and stop at the first invalid sequence, so after a false return
 * CHARS holds just the characters before it.
 */
#include "textio/encodings.hpp"

#include "textio/cp932_table.hpp"

namespace {
// The row of LEAD in the table of byte pairs, or -1 when it begins no pair.
int lead_row(unsigned char lead) {
  if (lead >= 0x81 && lead <= 0x9f) return lead - 0x81;
  // The second lead range follows the 31 rows of the first: 0xe0 gives row 31 and 0xfc row 59, the
  // last.
  if (lead >= 0xe0 && lead <= 0xfc) return lead - 0xe0 + 0x1f;
  return -1;
}
}  // namespace

bool cp932_char(std::string_view text, std::size_t at, char32_t& code, std::size_t& size) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    code = lead;
    size = 1;
    return true;
  }
  const int row = lead_row(lead);
  if (row < 0) {
    code = k_cp932_single[lead];
    size = 1;
    // A zero entry marks a byte with no character; a real NUL byte has already returned true
    // above.
    return code != 0;
  }
  if (at + 1 >= text.size()) return false;
  const auto trail = static_cast<unsigned char>(text[at + 1]);
  // Keeps the column within 0 to 188, the table's width.
  if (trail < 0x40 || trail > 0xfc) return false;
  code = k_cp932_double[row][trail - 0x40];
  size = 2;
  return code != 0;
}

bool decode_cp932(std::string_view text, std::u32string& chars) {
  chars.clear();
  char32_t code = 0;
  for (std::size_t at = 0, size = 0; at < text.size(); at += size) {
    if (!cp932_char(text, at, code, size)) return false;
    chars += code;
  }
  return true;
}

bool decode_utf8(std::string_view text, std::u32string& chars) {
  chars.clear();
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // 0x80-0xbf only continue a character, and 0xc0 and 0xc1 could only begin overlong forms.
    const std::size_t size = lead < 0x80   ? 1
                             : lead < 0xc2 ? 0
                             : lead < 0xe0 ? 2
                             : lead < 0xf0 ? 3
                             : lead < 0xf5 ? 4
                                           : 0;
    if (size == 0 || at + size > text.size()) return false;
    // The mask drops the length bits: E3 81 82 starts as 0x3, then becomes 0xc1 and 0x3042.
    char32_t code = size == 1 ? lead : lead & (0x7f >> size);
    for (std::size_t k = 1; k < size; ++k) {
      const auto next = static_cast<unsigned char>(text[at + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = code << 6 | (next & 0x3f);
    }
    // Overlong forms, surrogates and codes past U+10FFFF.
    if ((size == 3 && code < 0x800) || (size == 4 && (code < 0x10000 || code > 0x10ffff)) ||
        (code >= 0xd800 && code <= 0xdfff)) {
      return false;
    }
    chars += code;
    at += size;
  }
  return true;
}

void append_utf8(char32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xe0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    // U+1F600 becomes F0 9F 98 80.
    out += static_cast<char>(0xf0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3f));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}
