#include "driver/messages.hpp"

#include <algorithm>
#include <string>

#include "codes.hpp"
#include "platform/platform.hpp"
#include "textio/encodings.hpp"
#include "textio/number_format.hpp"

namespace {
// The texts are Shift_JIS bytes, written as escapes; each comment shows the text.
// What a message quotes in its brackets.
enum class Quote { nothing, input_path, output_path, title_and_line };

// A message as it follows its "<code>:" prefix. %s stands for the quoted text, %ld for the
// line number.
struct Message {
  int code;
  Quote quote;
  const char* text;
};

// clang-format off
// 圧縮、合計キーチェックエラー
const char* const k_key_check = "\x88\xb3\x8f\x6b\x81\x41\x8d\x87\x8c\x76\x83\x4c\x81\x5b\x83\x60\x83\x46\x83\x62\x83\x4e\x83\x47\x83\x89\x81\x5b\n";

const Message k_messages[] = {
    // 引数エラー
    {code::bad_arguments, Quote::nothing, "\x88\xf8\x90\x94\x83\x47\x83\x89\x81\x5b\n"},
    // インプットファイルオープンエラー[%s]
    {code::input_open, Quote::input_path, "\x83\x43\x83\x93\x83\x76\x83\x62\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x49\x81\x5b\x83\x76\x83\x93\x83\x47\x83\x89\x81\x5b[%s]\n"},
    // インプットファイル読込エラー[%s]
    {code::input_read, Quote::input_path, "\x83\x43\x83\x93\x83\x76\x83\x62\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x93\xc7\x8d\x9e\x83\x47\x83\x89\x81\x5b[%s]\n"},
    // タイトル行チェックエラー
    {code::title_row, Quote::nothing, "\x83\x5e\x83\x43\x83\x67\x83\x8b\x8d\x73\x83\x60\x83\x46\x83\x62\x83\x4e\x83\x47\x83\x89\x81\x5b\n"},
    {code::column_missing, Quote::nothing, k_key_check},
    {code::spec_letter, Quote::nothing, k_key_check},
    {code::spec_full, Quote::nothing, k_key_check},
    // アウトプットファイルチェック既存在[%s]
    {code::output_exists, Quote::output_path, "\x83\x41\x83\x45\x83\x67\x83\x76\x83\x62\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x60\x83\x46\x83\x62\x83\x4e\x8a\xf9\x91\xb6\x8d\xdd[%s]\n"},
    // アウトプットファイルオープンエラー[%s]
    {code::output_open, Quote::output_path, "\x83\x41\x83\x45\x83\x67\x83\x76\x83\x62\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x49\x81\x5b\x83\x76\x83\x93\x83\x47\x83\x89\x81\x5b[%s]\n"},
    // アウトプットファイル書込エラー[%s]
    {code::output_write, Quote::output_path, "\x83\x41\x83\x45\x83\x67\x83\x76\x83\x62\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x8f\x91\x8d\x9e\x83\x47\x83\x89\x81\x5b[%s]\n"},
    // 合計項目数値エラー[%s]%ld行目
    {code::not_number, Quote::title_and_line, "\x8d\x87\x8c\x76\x8d\x80\x96\xda\x90\x94\x92\x6c\x83\x47\x83\x89\x81\x5b[%s]%ld\x8d\x73\x96\xda\n"},
    // 合計項目桁あふれエラー[%s]%ld行目
    {code::overflow, Quote::title_and_line, "\x8d\x87\x8c\x76\x8d\x80\x96\xda\x8c\x85\x82\xa0\x82\xd3\x82\xea\x83\x47\x83\x89\x81\x5b[%s]%ld\x8d\x73\x96\xda\n"},
    // メモリ不足エラー
    {code::out_of_memory, Quote::nothing, "\x83\x81\x83\x82\x83\x8a\x95\x73\x91\xab\x83\x47\x83\x89\x81\x5b\n"},
};

const char* const k_usage[] = {
    // usage：>ruvenkal　inputfile　outputfile　k項目1　k項目2　l整数項目　d小数項目
    "usage\x81\x46>ruvenkal\x81\x40inputfile\x81\x40outputfile\x81\x40k\x8d\x80\x96\xda\x31\x81\x40k\x8d\x80\x96\xda\x32\x81\x40l\x90\xae\x90\x94\x8d\x80\x96\xda\x81\x40\x64\x8f\xac\x90\x94\x8d\x80\x96\xda\n",
    // 　　　　　k：圧縮キー項目
    "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40k\x81\x46\x88\xb3\x8f\x6b\x83\x4c\x81\x5b\x8d\x80\x96\xda\n",
    // 　　　　　合計項目・・l（整数）　or　d（浮動小数点）
    "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x8d\x87\x8c\x76\x8d\x80\x96\xda\x81\x45\x81\x45l\x81\x69\x90\xae\x90\x94\x81\x6a\x81\x40or\x81\x40\x64\x81\x69\x95\x82\x93\xae\x8f\xac\x90\x94\x93\x5f\x81\x6a\n",
    "\n",
};
// clang-format on

// Stores every LF of TEXT as CR LF, as a text-mode console stream does.
void put_text(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
}

// TEXT read as CP932, in UTF-8, each byte that is no CP932 character shown as \xNN.
std::string cp932_for_terminal(std::string_view text) {
  std::string out;
  char32_t code = 0;
  for (std::size_t at = 0, size = 0; at < text.size(); at += size) {
    if (cp932_char(text, at, code, size)) {
      append_utf8(code, out);
    } else {
      static constexpr char k_hex[] = "0123456789ABCDEF";
      const auto byte = static_cast<unsigned char>(text[at]);
      out += {'\\', 'x', k_hex[byte >> 4], k_hex[byte & 0xf]};
      size = 1;
    }
  }
  return out;
}

// TEXT, a path or a title, as a UTF-8 terminal shows it: as it is when it is UTF-8, else read
// as CP932 (Shift_JIS, as a script or a Japanese system gives it).
std::string for_terminal(std::string_view text) {
  std::u32string chars;
  return decode_utf8(text, chars) ? std::string(text) : cp932_for_terminal(text);
}

// Puts the fixed Shift_JIS BYTES of a message, as UTF-8 when AS_TEXT.
void put_fixed(std::string& out, std::string_view bytes, bool as_text) {
  put_text(out, as_text ? cp932_for_terminal(bytes) : std::string(bytes));
}

void put_number(std::string& out, std::int64_t value) {
  char digits[k_number_room];
  out.append(digits, static_cast<std::size_t>(format_long(digits, value) - digits));
}

// "<CODE>:" and the text of MESSAGE with its quote filled in from FACTS.
std::string fill(const Message& message, const Facts& facts, bool as_text) {
  std::string_view quoted = message.quote == Quote::input_path    ? facts.input_path
                            : message.quote == Quote::output_path ? facts.output_path
                                                                  : facts.title;
  std::string out;
  put_number(out, message.code);
  out += ':';
  for (std::string_view rest = message.text; !rest.empty();) {
    if (rest.starts_with("%ld")) {
      put_number(out, facts.line);
      rest.remove_prefix(3);
    } else if (rest.starts_with("%s")) {
      put_text(out, as_text ? for_terminal(quoted) : std::string(quoted));
      rest.remove_prefix(2);
    } else {
      // '%' is never part of a Shift_JIS character, so the text up to the next one converts
      // whole.
      std::size_t size = std::min(rest.find('%', 1), rest.size());
      put_fixed(out, rest.substr(0, size), as_text);
      rest.remove_prefix(size);
    }
  }
  return out;
}
}  // namespace

void report(int code, const Facts& facts, const Facts& typed) {
  const bool as_text = platform::stdout_shows_text();
  std::string out;
  for (const Message& message : k_messages) {
    if (message.code == code) out += fill(message, as_text ? typed : facts, as_text);
  }
  for (const char* text : k_usage) put_fixed(out, text, as_text);
  if (as_text) {
    platform::write_text(out);
  } else {
    platform::write_stdout(out.data(), out.size());
  }
}
