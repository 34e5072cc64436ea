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

// %d:圧縮、合計キーチェックエラー
const char* const k_key_check =
    "%d:\x88\xb3\x8fk\x81"
    "A\x8d\x87\x8cv\x83L\x81[\x83`\x83"
    "F\x83"
    "b\x83N\x83G\x83\x89\x81[\n";

const Message k_messages[] = {
    // -51:引数エラー
    {code::bad_arguments, "-51:\x88\xf8\x90\x94\x83G\x83\x89\x81[\n"},
    // -11:インプットファイルオープンエラー[%s]
    {code::input_open,
     "-11:\x83"
     "C\x83\x93\x83v\x83"
     "b\x83g\x83t\x83@\x83"
     "C\x83\x8b\x83I\x81[\x83v\x83\x93\x83G\x83\x89\x81[[%s]\n"},
    // -12:インプットファイル読込エラー[%s]
    {code::input_read,
     "-12:\x83"
     "C\x83\x93\x83v\x83"
     "b\x83g\x83t\x83@\x83"
     "C\x83\x8b\x93\xc7\x8d\x9e\x83G\x83\x89\x81[[%s]\n"},
    // %d:タイトル行チェックエラー
    {code::title_row,
     "%d:\x83^\x83"
     "C\x83g\x83\x8b\x8ds\x83`\x83"
     "F\x83"
     "b\x83N\x83G\x83\x89\x81[\n"},
    {code::column_missing, k_key_check},
    {code::spec_letter, k_key_check},
    {code::spec_full, k_key_check},
    // %d:アウトプットファイルチェック既存在[%s]
    {code::output_exists,
     "%d:\x83"
     "A\x83"
     "E\x83g\x83v\x83"
     "b\x83g\x83t\x83@\x83"
     "C\x83\x8b\x83`\x83"
     "F\x83"
     "b\x83N\x8a\xf9\x91\xb6\x8d\xdd[%s]\n"},
    // -21:アウトプットファイルオープンエラー[%s]
    {code::output_open,
     "-21:\x83"
     "A\x83"
     "E\x83g\x83v\x83"
     "b\x83g\x83t\x83@\x83"
     "C\x83\x8b\x83I\x81[\x83v\x83\x93\x83G\x83\x89\x81[[%s]\n"},
    // -22:アウトプットファイル書込エラー[%s]
    {code::output_write,
     "-22:\x83"
     "A\x83"
     "E\x83g\x83v\x83"
     "b\x83g\x83t\x83@\x83"
     "C\x83\x8b\x8f\x91\x8d\x9e\x83G\x83\x89\x81[[%s]\n"},
    // -41:合計項目数値エラー[%s]%ld行目
    {code::not_number,
     "-41:\x8d\x87\x8cv\x8d\x80\x96\xda\x90\x94\x92l\x83G\x83\x89\x81[[%s]%ld\x8ds\x96\xda\n"},
    // -42:合計項目桁あふれエラー[%s]%ld行目
    {code::overflow,
     "-42:\x8d\x87\x8cv\x8d\x80\x96\xda\x8c\x85\x82\xa0\x82\xd3\x82\xea\x83G\x83\x89\x81[[%s]%"
     "ld\x8ds\x96\xda\n"},
};

const char* const k_usage[] = {
    // usage：>ruvenkal　inputfile　outputfile　k項目1　k項目2　l整数項目　d小数項目
    "usage\x81"
    "F>ruvenkal\x81@inputfile\x81@outputfile\x81@k\x8d\x80\x96\xda"
    "1\x81@k\x8d\x80\x96\xda"
    "2\x81@l\x90\xae\x90\x94\x8d\x80\x96\xda\x81@d\x8f\xac\x90\x94\x8d\x80\x96\xda\n",
    // 　　　　　k：圧縮キー項目
    "\x81@\x81@\x81@\x81@\x81@k\x81"
    "F\x88\xb3\x8fk\x83L\x81[\x8d\x80\x96\xda\n",
    // 　　　　　合計項目・・l（整数）　or　d（浮動小数点）
    "\x81@\x81@\x81@\x81@\x81@\x8d\x87\x8cv\x8d\x80\x96\xda\x81"
    "E\x81"
    "El\x81i\x90\xae\x90\x94\x81j\x81@or\x81@d\x81i\x95\x82\x93\xae\x8f\xac\x90\x94\x93_\x81j\n",
    "\n",
};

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
