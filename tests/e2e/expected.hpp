/*
 * Builds the exact bytes that tests compare with the program's standard output: a code, a message,
 * in some a quoted path or a title with its line, and then the usage text. Paths and titles are
 * inserted unconverted, so callers pass them in the encoding they want to see. k_usage must stay
 * above k_args, which copies it while the constants are initialized.
 */
#pragma once

// What the program prints, as the bytes a user's console receives (Shift_JIS, CR LF).
// Each comment gives the text.
#include <string>

namespace expected {

// usage：>ruvenkal　inputfile　outputfile　k項目1　k項目2　l整数項目　d小数項目
// 　　　　　k：圧縮キー項目
// 　　　　　合計項目・・l（整数）　or　d（浮動小数点）
// (and an empty line)
const std::string k_usage =
    "usage\x81"
    "F>ruvenkal\x81@inputfile\x81@outputfile\x81@k\x8d\x80\x96\xda"
    "1\x81@k\x8d\x80\x96\xda"
    "2\x81@l\x90\xae\x90\x94\x8d\x80\x96\xda\x81@d\x8f\xac\x90\x94\x8d\x80\x96\xda\r\n\x81@\x81@"
    "\x81@\x81@\x81@k\x81"
    "F\x88\xb3\x8fk\x83L\x81[\x8d\x80\x96\xda\r\n\x81@\x81@\x81@\x81@\x81@"
    "\x8d\x87\x8cv\x8d\x80\x96\xda\x81"
    "E\x81"
    "El\x81i\x90\xae\x90\x94\x81j\x81@or\x81@d\x81i\x95\x82\x93\xae\x8f\xac\x90\x94\x93_"
    "\x81j\r\n\r\n";

// -51:引数エラー
const std::string k_args = "-51:\x88\xf8\x90\x94\x83G\x83\x89\x81[\r\n" + k_usage;

// -11:インプットファイルオープンエラー[...]
inline std::string input_open(const std::string& path) {
  // The second byte of a Shift_JIS character can be an ASCII letter. Written together, \x83 and C
  // would be read as one longer hex escape, so the literal is split between them. In the final
  // "[[" the first bracket is such a second byte, after \x81, and the other opens the quote.
  return "-11:\x83"
         "C\x83\x93\x83v\x83"
         "b\x83g\x83t\x83@\x83"
         "C\x83\x8b\x83I\x81[\x83v\x83\x93\x83G\x83\x89\x81[[" +
         path + "]\r\n" + k_usage;
}

// -12:インプットファイル読込エラー[...]
inline std::string input_read(const std::string& path) {
  return "-12:\x83"
         "C\x83\x93\x83v\x83"
         "b\x83g\x83t\x83@\x83"
         "C\x83\x8b\x93\xc7\x8d\x9e\x83G\x83\x89\x81[[" +
         path + "]\r\n" + k_usage;
}

// (code):タイトル行チェックエラー
inline std::string title_check(int code) {
  return std::to_string(code) +
         ":\x83^\x83"
         "C\x83g\x83\x8b\x8ds\x83`\x83"
         "F\x83"
         "b\x83N\x83G\x83\x89\x81[\r\n" +
         k_usage;
}

// (code):圧縮、合計キーチェックエラー
inline std::string key_check(int code) {
  // The end-to-end cases pass -31, -32 and -33, which differ only in the number printed.
  return std::to_string(code) +
         ":\x88\xb3\x8fk\x81"
         "A\x8d\x87\x8cv\x83L\x81[\x83`\x83"
         "F\x83"
         "b\x83N\x83G\x83\x89\x81[\r\n" +
         k_usage;
}

// -16:アウトプットファイルチェック既存在[...]
inline std::string output_exists(const std::string& path) {
  return "-16:\x83"
         "A\x83"
         "E\x83g\x83v\x83"
         "b\x83g\x83t\x83@\x83"
         "C\x83\x8b\x83`\x83"
         "F\x83"
         "b\x83N\x8a\xf9\x91\xb6\x8d\xdd[" +
         path + "]\r\n" + k_usage;
}

// -21:アウトプットファイルオープンエラー[...]
inline std::string output_open(const std::string& path) {
  return "-21:\x83"
         "A\x83"
         "E\x83g\x83v\x83"
         "b\x83g\x83t\x83@\x83"
         "C\x83\x8b\x83I\x81[\x83v\x83\x93\x83G\x83\x89\x81[[" +
         path + "]\r\n" + k_usage;
}

// -22:アウトプットファイル書込エラー[...]
inline std::string output_write(const std::string& path) {
  return "-22:\x83"
         "A\x83"
         "E\x83g\x83v\x83"
         "b\x83g\x83t\x83@\x83"
         "C\x83\x8b\x8f\x91\x8d\x9e\x83G\x83\x89\x81[[" +
         path + "]\r\n" + k_usage;
}

// -41:合計項目数値エラー[...行目
inline std::string not_number(const std::string& title, long line) {
  return "-41:\x8d\x87\x8cv\x8d\x80\x96\xda\x90\x94\x92l\x83G\x83\x89\x81[[" + title + "]" +
         std::to_string(line) + "\x8ds\x96\xda\r\n" + k_usage;
}

// -42:合計項目桁あふれエラー[...行目
inline std::string overflow(const std::string& title, long line) {
  return "-42:\x8d\x87\x8cv\x8d\x80\x96\xda\x8c\x85\x82\xa0\x82\xd3\x82\xea\x83G\x83\x89\x81[[" +
         title + "]" + std::to_string(line) + "\x8ds\x96\xda\r\n" + k_usage;
}

}  // namespace expected
