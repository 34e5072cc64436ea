#include "driver/messages.hpp"

#include <string>

#include "textio/codes.hpp"
#include "textio/numbers.hpp"
#include "textio/platform.hpp"

namespace {
// The texts are Shift_JIS bytes, written as escapes; each comment shows the text.
struct Message {
  int code;
  const char* format;  // %d: the code, %s: TEXT, %ld: LINE
};

// clang-format off
// %d:圧縮、合計キーチェックエラー
const char* const k_key_check = "%d:\x88\xb3\x8f\x6b\x81\x41\x8d\x87\x8c\x76\x83\x4c\x81\x5b\x83\x60\x83\x46\x83\x62\x83\x4e\x83\x47\x83\x89\x81\x5b\n";

const Message k_messages[] = {
    // -51:引数エラー
    {code::bad_arguments, "-51:\x88\xf8\x90\x94\x83\x47\x83\x89\x81\x5b\n"},
    // -11:インプットファイルオープンエラー[%s]
    {code::input_open, "-11:\x83\x43\x83\x93\x83\x76\x83\x62\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x49\x81\x5b\x83\x76\x83\x93\x83\x47\x83\x89\x81\x5b[%s]\n"},
    // -12:インプットファイル読込エラー[%s]
    {code::input_read, "-12:\x83\x43\x83\x93\x83\x76\x83\x62\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x93\xc7\x8d\x9e\x83\x47\x83\x89\x81\x5b[%s]\n"},
    // %d:タイトル行チェックエラー
    {code::title_row, "%d:\x83\x5e\x83\x43\x83\x67\x83\x8b\x8d\x73\x83\x60\x83\x46\x83\x62\x83\x4e\x83\x47\x83\x89\x81\x5b\n"},
    {code::column_missing, k_key_check},
    {code::spec_letter, k_key_check},
    {code::spec_full, k_key_check},
    // %d:アウトプットファイルチェック既存在[%s]
    {code::output_exists, "%d:\x83\x41\x83\x45\x83\x67\x83\x76\x83\x62\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x60\x83\x46\x83\x62\x83\x4e\x8a\xf9\x91\xb6\x8d\xdd[%s]\n"},
    // -21:アウトプットファイルオープンエラー[%s]
    {code::output_open, "-21:\x83\x41\x83\x45\x83\x67\x83\x76\x83\x62\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x49\x81\x5b\x83\x76\x83\x93\x83\x47\x83\x89\x81\x5b[%s]\n"},
    // -22:アウトプットファイル書込エラー[%s]
    {code::output_write, "-22:\x83\x41\x83\x45\x83\x67\x83\x76\x83\x62\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x8f\x91\x8d\x9e\x83\x47\x83\x89\x81\x5b[%s]\n"},
    // -41:合計項目数値エラー[%s]%ld行目
    {code::not_number, "-41:\x8d\x87\x8c\x76\x8d\x80\x96\xda\x90\x94\x92\x6c\x83\x47\x83\x89\x81\x5b[%s]%ld\x8d\x73\x96\xda\n"},
    // -42:合計項目桁あふれエラー[%s]%ld行目
    {code::overflow, "-42:\x8d\x87\x8c\x76\x8d\x80\x96\xda\x8c\x85\x82\xa0\x82\xd3\x82\xea\x83\x47\x83\x89\x81\x5b[%s]%ld\x8d\x73\x96\xda\n"},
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

// Fills in FORMAT and stores every LF as CR LF, as a text-mode console stream does.
std::string format_message(const char* format, int code, std::string_view text, std::int64_t line) {
  std::string out;
  auto put = [&out](std::string_view bytes) {
    for (char c : bytes) {
      if (c == '\n') out += '\r';
      out += c;
    }
  };
  auto put_number = [&put](std::int64_t value) {
    char digits[k_number_room];
    put(std::string_view(digits, static_cast<std::size_t>(format_long(digits, value) - digits)));
  };
  for (std::string_view rest = format; !rest.empty();) {
    if (rest.starts_with("%d")) {
      put_number(code);
      rest.remove_prefix(2);
    } else if (rest.starts_with("%ld")) {
      put_number(line);
      rest.remove_prefix(3);
    } else if (rest.starts_with("%s")) {
      put(text);
      rest.remove_prefix(2);
    } else {
      put(rest.substr(0, 1));
      rest.remove_prefix(1);
    }
  }
  return out;
}

void print(const std::string& bytes) { platform::write_stdout(bytes.data(), bytes.size()); }
}  // namespace

void report(int code, std::string_view text, std::int64_t line) {
  for (const Message& message : k_messages) {
    if (message.code == code) print(format_message(message.format, code, text, line));
  }
  for (const char* usage : k_usage) print(format_message(usage, code, {}, 0));
}
