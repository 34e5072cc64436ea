#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Reading text as characters, for matching titles and showing messages. The table's own
// bytes are never converted.

// The character at TEXT[AT] read as CP932 (Shift_JIS as Windows maps it, NEC and IBM
// extensions included), the same on every system: its code and its size in bytes, 1 or 2.
// False when the bytes there are no CP932 character.
bool cp932_char(std::string_view text, std::size_t at, char32_t& code, std::size_t& size);

// TEXT read as CP932, or as UTF-8, into CHARS; false when it is not valid in that encoding
// (for UTF-8: a stray or missing continuation byte, an overlong or surrogate form, a code past
// U+10FFFF).
bool decode_cp932(std::string_view text, std::u32string& chars);
bool decode_utf8(std::string_view text, std::u32string& chars);

// Appends the UTF-8 form of CODE to OUT.
void append_utf8(char32_t code, std::string& out);
