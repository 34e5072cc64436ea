// Runs the built program on small tables and compares its exit status, standard output and
// output file with what is wanted, byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "e2e/expected.hpp"
#include "support/run_program.hpp"

namespace {
namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string k_program = program_under_test(RUVENKAL_PROGRAM);

// What stands in the directory before the run, beside in.tsv.
enum class Setup {
  none,
  // No in.tsv is written, but prepare still places out.tsv when the case gives its bytes, so one
  // setup serves the missing input both with and without an existing output.
  no_input,
  input_dir,
  output_file,
  output_dir,
  // The link points to a name that does not exist: the directory entry is there, although a check
  // that follows links finds nothing.
  output_link,
  // The arguments name in.tsv as both input and output, so prepare has nothing to add beyond the
  // input itself.
  output_is_input
};

// One run of the program and what it must leave. In the tables below, {} in the place of file
// means no output file is wanted, which differs from "", an empty file.
struct Case {
  const char* name;
  std::string input;  // the bytes of in.tsv
  std::vector<std::string> args;
  // The program's own code: 0 for success, negative for a failure. check also reads 0 as "out.tsv
  // is new in the directory", so a case that succeeds must name out.tsv as its output and must not
  // set one up beforehand.
  int code;
  std::string out;                  // wanted standard output
  // Where the setup places an out.tsv, prepare writes these same bytes before the run, so "old"
  // here asks that the run leave the existing file untouched.
  std::optional<std::string> file;  // wanted out.tsv; none: the run must not create it
  Setup setup = Setup::none;
};

// Puts the two usual file names before the column specifications: {"kshop", "lqty"} becomes
// {"in.tsv", "out.tsv", "kshop", "lqty"}. The list is taken by value, so the insertion changes
// only this copy.
std::vector<std::string> specs(std::vector<std::string> list) {
  list.insert(list.begin(), {"in.tsv", "out.tsv"});
  return list;
}

// Shop A comes in two runs with B between them. Only neighbouring rows with equal keys are
// condensed, so the last A row must stay a line of its own.
const std::string k_sales =  // the worked example
    "shop\titem\tqty\tamount\r\n"
    "A\tx\t2\t1.5\r\n"
    "A\ty\t3\t2.25\r\n"
    "B\tz\t1\t10\r\n"
    "A\tw\t4\t1\r\n";
// The first two rows become one: 2 + 3 = 5 and 1.5 + 2.25 = 3.75, printed with six decimals, while
// the item x comes from the first row of the run. Data rows gain a TAB before the line end; the
// title row does not.
const std::string k_sales_condensed =
    "shop\titem\tqty\tamount\r\n"
    "A\tx\t5\t3.750000\t\r\n"
    "B\tz\t1\t10.000000\t\r\n"
    "A\tw\t4\t1.000000\t\r\n";

// Shift_JIS titles: 店舗 (shop), 商品 (item), 数量 (quantity), 金額 (amount).
const std::string k_shop = "\x93\x58\x95\xdc", k_item = "\x8f\xa4\x95\x69";
const std::string k_qty = "\x90\x94\x97\xca", k_amount = "\x8b\xe0\x8a\x7a";
// Holds no line end, so that each case can add CR LF or a bare LF. The same string then serves in
// the input and in the wanted output, where the title row ends in CR LF.
const std::string k_title_jp = k_shop + "\t" + k_item + "\t" + k_qty + "\t" + k_amount;

// clang-format off
const std::vector<Case> k_cases = {
    // Arguments, input and output checks, in the order the program makes them.
    {"no argument", k_sales, {}, -51, expected::k_args, {}},
    {"two arguments", k_sales, {"in.tsv", "out.tsv"}, -51, expected::k_args, {}},
    {"missing input", "", specs({"kshop"}), -11, expected::input_open("in.tsv"), {}, Setup::no_input},
    {"missing input wins over an existing output", "", specs({"kshop"}), -11, expected::input_open("in.tsv"), "old", Setup::no_input},
    {"input is a directory", "", specs({"kshop"}), -11, expected::input_open("in.tsv"), {}, Setup::input_dir},
    {"empty input", "", specs({"kshop"}), -13, expected::title_check(-13), {}},
    {"empty title row", "\r\nA\tx\n", specs({"kshop"}), -13, expected::title_check(-13), {}},
    {"title row of CRs only", "\r\r\n", specs({"kshop"}), -13, expected::title_check(-13), {}},
    {"unknown title", k_sales, specs({"kshop", "lcount"}), -31, expected::key_check(-31), {}},
    {"title is case-sensitive", k_sales, specs({"kShop"}), -31, expected::key_check(-31), {}},
    {"bad letter", k_sales, specs({"xshop"}), -32, expected::key_check(-32), {}},
    {"eleventh key", k_sales, specs({"kshop", "kshop", "kshop", "kshop", "kshop", "kshop", "kshop", "kshop", "kshop", "kshop", "lqty"}), -33, expected::key_check(-33), {}},
    {"ten keys after a total are not too many", k_sales, specs({"lqty", "kshop", "kshop", "kshop", "kshop", "kshop", "kshop", "kshop", "kshop", "kshop", "kshop"}), 0, "", "shop\titem\tqty\tamount\r\nA\tx\t5\t1.5\t\r\nB\tz\t1\t10\t\r\nA\tw\t4\t1\t\r\n"},
    {"bad specification wins over an existing output", k_sales, specs({"kshop", "x"}), -32, expected::key_check(-32), "old", Setup::output_file},
    {"output exists", k_sales, specs({"kshop"}), -16, expected::output_exists("out.tsv"), "old", Setup::output_file},
    {"output is a directory", k_sales, specs({"kshop"}), -16, expected::output_exists("out.tsv"), {}, Setup::output_dir},
    {"output is a dangling link", k_sales, specs({"kshop"}), -16, expected::output_exists("out.tsv"), {}, Setup::output_link},
    {"output is the input", k_sales, {"in.tsv", "in.tsv", "kshop"}, -16, expected::output_exists("in.tsv"), {}, Setup::output_is_input},
    {"output directory missing", k_sales, {"in.tsv", "nowhere/out.tsv", "kshop"}, -21, expected::output_open("nowhere/out.tsv"), {}},
    {"empty output path", k_sales, {"in.tsv", "", "kshop"}, -21, expected::output_open(""), {}},
    {"output name longer than a name may be", k_sales, {"in.tsv", std::string(256, 'o'), "kshop"}, -21, expected::output_open(std::string(256, 'o')), {}},
    {"three arguments are enough", k_sales, {"in.tsv", "out.tsv", "lqty"}, 0, "", "shop\titem\tqty\tamount\r\nA\tx\t10\t1.5\t\r\n"},

    // Condensing.
    {"worked example", k_sales, specs({"kshop", "lqty", "damount"}), 0, "", k_sales_condensed},
    {"upper-case letters", k_sales, specs({"Kshop", "Lqty", "Damount"}), 0, "", k_sales_condensed},
    {"Shift_JIS titles", k_title_jp + "\r\n" + k_shop + "1\ta\t1\t0.5\r\n" + k_shop + "1\tb\t2\t0.25\r\n", specs({"k" + k_shop, "l" + k_qty, "d" + k_amount}), 0, "", k_title_jp + "\r\n" + k_shop + "1\ta\t3\t0.750000\t\r\n"},
    {"two keys", k_sales, specs({"kshop", "kitem", "lqty"}), 0, "", "shop\titem\tqty\tamount\r\nA\tx\t2\t1.5\t\r\nA\ty\t3\t2.25\t\r\nB\tz\t1\t10\t\r\n" "A\tw\t4\t1\t\r\n"},
    {"keys compare field by field, not joined", "k1\tk2\tn\nab\tc\t1\na\tbc\t2\n", specs({"kk1", "kk2", "ln"}), 0, "", "k1\tk2\tn\r\nab\tc\t1\t\r\na\tbc\t2\t\r\n"},
    {"only totals: one line of grand totals", k_sales, specs({"lqty", "damount"}), 0, "", "shop\titem\tqty\tamount\r\nA\tx\t10\t14.750000\t\r\n"},
    {"only keys: first row of each run", k_sales, specs({"kshop"}), 0, "", "shop\titem\tqty\tamount\r\nA\tx\t2\t1.5\t\r\nB\tz\t1\t10\t\r\nA\tw\t4\t1\t\r\n"},
    {"blank lines neither start nor end a group", "k\tn\nA\t1\n\n\r\nA\t2\n\nB\t3\n", specs({"kk", "ln"}), 0, "", "k\tn\r\nA\t3\t\r\nB\t3\t\r\n"},
    {"title row alone", "shop\tqty\r\n", specs({"kshop", "lqty"}), 0, "", "shop\tqty\r\n"},
    {"title row and blank lines", "shop\tqty\r\n\r\n\n", specs({"kshop", "lqty"}), 0, "", "shop\tqty\r\n"},
    {"integer totals are 64-bit", "k\tn\nA\t2147483647\nA\t1\n", specs({"kk", "ln"}), 0, "", "k\tn\r\nA\t2147483648\t\r\n"},
    {"real totals print as %f", "k\tr\nA\t0.1\nA\t0.2\nB\t-3\nC\t1e3\n", specs({"kk", "dr"}), 0, "", "k\tr\r\nA\t0.300000\t\r\nB\t-3.000000\t\r\nC\t1000.000000\t\r\n"},
    {"empty, blank and missing total cells count 0", "k\tn\tr\nA\t\t \nA\t 4 \nA\n", specs({"kk", "ln", "dr"}), 0, "", "k\tn\tr\r\nA\t4\t0.000000\t\r\n"},
    {"first row lacks a total column: empty cells up to it", "k\tx\tn\nA\nA\t\t5\n", specs({"kk", "ln"}), 0, "", "k\tx\tn\r\nA\t\t5\t\r\n"},
    {"first row lacks two total columns", "k\tn\tx\tr\nA\nA\t5\t\t0.5\nA\t7\n", specs({"kk", "dr", "ln"}), 0, "", "k\tn\tx\tr\r\nA\t12\t\t0.500000\t\r\n"},
    {"a short first row keeps the totals it has", "k\tn\tr\nA\t1\nA\t2\t0.5\n", specs({"kk", "ln", "dr"}), 0, "", "k\tn\tr\r\nA\t3\t0.500000\t\r\n"},
    {"extra fields are copied", "k\tn\nA\t1\tmore\tstill\nA\t2\n", specs({"kk", "ln"}), 0, "", "k\tn\r\nA\t3\tmore\tstill\t\r\n"},
    {"key that is also a total shows the total", "k\tn\n1\t1\n1\t1\n", specs({"kk", "lk"}), 0, "", "k\tn\r\n2\t1\t\r\n"},
    {"first of two totals of a column wins", "k\tn\nA\t1\nA\t2\n", specs({"kk", "dn", "ln"}), 0, "", "k\tn\r\nA\t3.000000\t\r\n"},
    {"title row copied as it stands", "k\tn\t\nA\t1\n", specs({"kk", "ln"}), 0, "", "k\tn\t\r\nA\t1\t\r\n"},

    // Text-mode input.
    {"CR dropped inside a line", "k\tn\nA\rB\t1\nAB\t2\n", specs({"kk", "ln"}), 0, "", "k\tn\r\nAB\t3\t\r\n"},
    {"Ctrl-Z ends the input", "k\tn\nA\t1\nA\t2\x1a\nA\t4\n", specs({"kk", "ln"}), 0, "", "k\tn\r\nA\t3\t\r\n"},
    {"last line without LF", "k\tn\nA\t1\nA\t2", specs({"kk", "ln"}), 0, "", "k\tn\r\nA\t3\t\r\n"},
    {"NUL is an ordinary byte", "k\tn\tz\nA\t1\ta\0b\nA\t2\n"s, specs({"kk", "ln"}), 0, "", "k\tn\tz\r\nA\t3\ta\0b\t\r\n"s},
    {"long rows, fields and titles stay whole", std::string(6000, 't') + "\tn\n" + std::string(3000, 'a') + "\t1\n" + std::string(3000, 'a') + "\t2\n" + std::string(2999, 'a') + "\t4\n", specs({"k" + std::string(6000, 't'), "ln"}), 0, "", std::string(6000, 't') + "\tn\r\n" + std::string(3000, 'a') + "\t3\t\r\n" + std::string(2999, 'a') + "\t4\t\r\n"},

    // Totals that cannot be trusted end the run with nothing written.
    {"not a number", "k\tn\nA\t1\n\nA\t12abc\n", specs({"kk", "ln"}), -41, expected::not_number("n", 4), {}},
    {"fraction in an integer column", "k\tn\nA\t1.5\n", specs({"kk", "ln"}), -41, expected::not_number("n", 2), {}},
    {"not a real number", "k\tr\nA\tnan\n", specs({"kk", "dr"}), -41, expected::not_number("r", 2), {}},
    {"integer value too large", "k\tn\nA\t9223372036854775808\n", specs({"kk", "ln"}), -42, expected::overflow("n", 2), {}},
    {"integer total too large", "k\tn\nA\t9223372036854775807\nA\t1\n", specs({"kk", "ln"}), -42, expected::overflow("n", 3), {}},
    {"real total not finite", "k\tr\nA\t1e308\nA\t1e308\n", specs({"kk", "dr"}), -42, expected::overflow("r", 3), {}},
    {"fault in the second of three totals", "k\ta\tb\tc\nA\t1\t2\t3\nA\t4\tx\t6\n", specs({"kk", "la", "lb", "lc"}), -41, expected::not_number("b", 3), {}},
    {"fault in the last of three totals", "k\ta\tb\tc\nA\t1\t2\t3\nB\t4\t5\t6\n\nB\t1\t1\t1.5\n", specs({"kk", "la", "db", "lc"}), -41, expected::not_number("c", 5), {}},
    {"overflow in the middle total", "k\ta\tr\tc\nA\t1\t1e308\t1\nA\t1\t1e308\t1\n", specs({"kk", "la", "dr", "lc"}), -42, expected::overflow("r", 3), {}},
    {"message names the Shift_JIS title", k_title_jp + "\nA\tb\t1\tx\n", specs({"k" + k_shop, "d" + k_amount}), -41, expected::not_number(k_amount, 2), {}},
};
// clang-format on

void prepare(const Case& c, const TempDir& dir) {
  // With no_input the name must stay absent, and with input_dir it must stay free for the
  // directory made below.
  if (c.setup != Setup::no_input && c.setup != Setup::input_dir) {
    write_file(dir / "in.tsv", c.input);
  }
  switch (c.setup) {
    case Setup::input_dir:
      fs::create_directory(dir / "in.tsv");
      break;
    case Setup::output_file:
    case Setup::no_input:
      // For output_file the bytes written here are the ones check reads back after the run. For
      // no_input they are optional: the plain missing-input case gives none, and then nothing is
      // placed.
      if (c.file) write_file(dir / "out.tsv", *c.file);
      break;
    case Setup::output_dir:
      fs::create_directory(dir / "out.tsv");
      break;
    case Setup::output_link:
      // The target is relative to the link's own directory, where nothing is called
      // missing-target.
      fs::create_symlink("missing-target", dir / "out.tsv");
      break;
    // none and output_is_input need only the in.tsv written above.
    default:
      break;
  }
}

// Runs one case in a directory of its own and compares four things: the exit status, standard
// output, the output file, and the list of names in the directory. The checks are EXPECTs, so one
// mismatch does not hide the others, nor stop the caller's loop over the remaining cases.
void check(const Case& c) {
  SCOPED_TRACE(c.name);
  // Wine sees a dangling Unix link as nothing at all; on Windows a link is a reparse point,
  // whose attributes say it is there.
  if (c.setup == Setup::output_link && std::getenv("RUVENKAL_RUNNER") != nullptr) return;
  // A fresh directory for each case: the program refuses an output name that is taken, so an
  // out.tsv left from an earlier case would turn a success into -16.
  TempDir dir;
  prepare(c, dir);
  // Taken after prepare and before the run, so it holds what the setup placed and nothing the
  // program made.
  auto before = list_dir(dir.path());
  Outcome outcome = run_program(k_program, c.args, dir.path());
  // A POSIX exit status keeps only the low eight bits of the code: -13, for example, is seen as
  // 243. The wanted code therefore goes through status_of before it is compared.
  EXPECT_EQ(outcome.status, status_of(c.code));
  EXPECT_EQ(outcome.out, c.out);
  if (c.file) {
    EXPECT_EQ(read_file(dir / "out.tsv"), *c.file);
  } else if (c.setup == Setup::none || c.setup == Setup::no_input) {
    // symlink_status does not follow links, so even a dangling link left at this name would count
    // as something created. The check is limited to setups that place nothing here when file is
    // unset; a directory or link placed by prepare is meant to be there still.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "out.tsv")));
  }
  // Nothing else is left behind: no temporary file, nothing beside the output.
  auto after = list_dir(dir.path());
  // A successful run adds exactly one name. A failed one adds none, so the list must then equal
  // the one taken before the run.
  if (c.code == 0) before.push_back("out.tsv");
  // The new name was appended at the end, and the vectors are compared element by element, so the
  // order has to be restored first.
  std::sort(before.begin(), before.end());
  EXPECT_EQ(after, before);
  if (c.setup == Setup::output_is_input) {
    // The listing shows only that the name is still there; a run that truncated or rewrote its own
    // input would be caught only by comparing the bytes.
    EXPECT_EQ(read_file(dir / "in.tsv"), c.input);
  }
}

TEST(EndToEnd, Cases) {
  for (const Case& c : k_cases) check(c);
}

// Titles typed in UTF-8 for a Shift_JIS table, as on a UTF-8 terminal (the literals here are
// UTF-8), and title rows saved with a UTF-8 byte order mark. Messages are still the Shift_JIS
// bytes when standard output is a pipe, quoting the title as the table holds it.
// clang-format off
const std::string k_bom = "\xef\xbb\xbf";
// These rows go through the same check as k_cases. In the case of exact bytes against characters,
// the wanted total is 2 + 3 = 5 in column 3, and column 1 keeps its 1; choosing column 1 instead
// would have put 1 + 1 = 2 there.
const std::vector<Case> k_typed_cases = {
    {"UTF-8 titles find their Shift_JIS columns", k_title_jp + "\r\n" + k_shop + "1\ta\t1\t0.5\r\n" + k_shop + "1\tb\t2\t0.25\r\n", specs({"k店舗", "l数量", "d金額"}), 0, "", k_title_jp + "\r\n" + k_shop + "1\ta\t3\t0.750000\t\r\n"},
    {"a title with no Shift_JIS form is missing", k_title_jp + "\r\n", specs({"k店舗", "l한"}), -31, expected::key_check(-31), {}},
    {"the NEC and IBM codes of one character", "k\t\xfb\xfc\r\nA\t1\r\nA\t2\r\n", specs({"kk", "l髙"}), 0, "", "k\t\xfb\xfc\r\nA\t3\t\r\n"},
    {"exact bytes in column 3 win over characters in column 1", "\x81\x60\tk\t〜\r\n1\tA\t2\r\n1\tA\t3\r\n", specs({"kk", "l〜"}), 0, "", "\x81\x60\tk\t〜\r\n1\tA\t5\t\r\n"},
    {"a JIS look-alike finds its CP932 code", "k\t\x81\x60\r\nA\tB\r\n", specs({"k〜"}), 0, "", "k\t\x81\x60\r\nA\tB\t\r\n"},
    {"invalid UTF-8 is missing", k_title_jp + "\r\n", specs({"k\xe5\xba"}), -31, expected::key_check(-31), {}},
    {"message quotes the title as the table holds it", k_title_jp + "\nA\tb\t1\tx\n", specs({"k店舗", "d金額"}), -41, expected::not_number(k_amount, 2), {}},
    {"byte order mark before the first title", k_bom + "shop\tqty\nA\t1\nA\t2\n", specs({"kshop", "lqty"}), 0, "", k_bom + "shop\tqty\r\nA\t3\t\r\n"},
    {"byte order mark: the first column is leftmost", k_bom + "shop\tqty\tshop\nA\t1\tB\nA\t2\tC\n", specs({"lshop", "kqty"}), -41, expected::not_number("shop", 2), {}},
    {"byte order mark and a UTF-8 title", k_bom + k_shop + "\t" + k_qty + "\nA\t1\nA\t2\n", specs({"k店舗", "l数量"}), 0, "", k_bom + k_shop + "\t" + k_qty + "\r\nA\t3\t\r\n"},
};
// clang-format on

TEST(EndToEnd, TypedTitles) {
  for (const Case& c : k_typed_cases) check(c);
}

// Japanese file names, typed as a UTF-8 terminal types them, or on Windows under any code page
// through the wide command line. An output that cannot be made is -21 before the input is read.
TEST(EndToEnd, JapaneseFileNames) {
  TempDir dir;
  write_file(dir / "売上.tsv", k_title_jp + "\r\nA\tx\t1\t0.5\r\nA\ty\t2\t1\r\n");
  Outcome outcome = run_program(k_program, {"売上.tsv", "結果.tsv", "k店舗", "l数量"}, dir.path());
  EXPECT_EQ(outcome.status, 0);
  // The quantities add up to 1 + 2 = 3. The amount was not asked for as a total, so it is the
  // first row's 0.5, copied as written and not printed with six decimals.
  EXPECT_EQ(read_file(dir / "結果.tsv"), k_title_jp + "\r\nA\tx\t3\t0.5\t\r\n");
  // The result of the first run is still in the directory but not in the way: this path leads
  // through a directory that does not exist, so the failure is -21 and not -16.
  outcome = run_program(k_program, {"売上.tsv", "無い/結果.tsv", "k店舗"}, dir.path());
  EXPECT_EQ(outcome.status, status_of(-21));
}

// Messages are text on a terminal that shows UTF-8, quoting what the user typed as it was
// typed, and the Shift_JIS bytes everywhere else.
TEST(Messages, UTF8OnAUTF8Terminal) {
  if (std::getenv("RUVENKAL_RUNNER") != nullptr) GTEST_SKIP() << "POSIX terminals only";
  // Follows the error line in each message wanted as UTF-8 text below.
  const std::string usage =
      "usage：>ruvenkal　inputfile　outputfile　k項目1　k項目2　l整数項目　d小数項目\r\n"
      "　　　　　k：圧縮キー項目\r\n"
      "　　　　　合計項目・・l（整数）　or　d（浮動小数点）\r\n"
      "\r\n";
  const std::string bad_amount = "-41:合計項目数値エラー[金額]2行目\r\n" + usage;
  const std::string piped_bad_amount = expected::not_number(k_amount, 2);
  struct MessageCase {
    const char* name;
    bool terminal;
    // Given to run_on_terminal, or set as LC_ALL for a run whose output is a pipe.
    const char* locale;
    std::vector<std::string> args;
    std::string out;
  };
  // The two locales that are not installed differ only in the encoding in their names: utf8 must
  // give UTF-8 text, ISO-8859-1 the Shift_JIS bytes. In the case with the Shift_JIS path, the
  // doubled backslash stands for one backslash in the wanted output, so the stray byte appears as
  // the four characters \xFF.
  const MessageCase cases[] = {
      {"UTF-8 terminal", true, "C.UTF-8", specs({"k店舗", "d金額"}), bad_amount},
      // Text that is not UTF-8, from a script, is read as Shift_JIS; a byte that is no
      // character there is shown as \xNN.
      {"UTF-8 terminal, title typed in Shift_JIS", true, "C.UTF-8",
       specs({"k店舗", "d" + k_amount}), bad_amount},
      {"UTF-8 terminal, Shift_JIS input path",
       true,
       "C.UTF-8",
       {"\x93\xfc\x97\xcd\xff.tsv", "out.tsv", "k店舗"},
       "-11:インプットファイルオープンエラー[入力\\xFF.tsv]\r\n" + usage},
      {"terminal under a UTF-8 locale that is not installed", true, "xx_YY.utf8",
       specs({"k店舗", "d金額"}), bad_amount},
      {"terminal under another locale that is not installed", true, "xx_YY.ISO-8859-1",
       specs({"k店舗", "d金額"}), piped_bad_amount},
      {"UTF-8 terminal, typed path",
       true,
       "C.UTF-8",
       {"in.tsv", "出力/out.tsv", "k店舗"},
       "-21:アウトプットファイルオープンエラー[出力/out.tsv]\r\n" + usage},
      {"UTF-8 terminal, no quote",
       true,
       "C.UTF-8",
       {"in.tsv", "out.tsv"},
       "-51:引数エラー\r\n" + usage},
      {"pipe under a UTF-8 locale", false, "C.UTF-8", specs({"k店舗", "d金額"}), piped_bad_amount},
      {"terminal under the C locale", true, "C", specs({"k店舗", "d金額"}), piped_bad_amount},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The same table serves all the cases. Its x is met only by those that ask for the amount
    // total; the others fail earlier, on their arguments or on opening a file.
    write_file(dir / "in.tsv", k_title_jp + "\nA\tb\t1\tx\n");
    Outcome outcome;
    if (c.terminal) {
      outcome = run_on_terminal(k_program, c.args, dir.path(), c.locale);
    } else {
      // run_program is given no locale, so the variable is set in the test's own environment for
      // the child to inherit, and removed again so that later runs do not see it.
      setenv("LC_ALL", c.locale, 1);
      outcome = run_program(k_program, c.args, dir.path());
      unsetenv("LC_ALL");
    }
    EXPECT_NE(outcome.status, 0);
    EXPECT_EQ(outcome.out, c.out);
  }
}

TEST(EndToEnd, CondensingTheOutputAgainChangesNothing) {
  TempDir dir;
  // Covers the rows where a second pass could differ: an empty cell that is not a total, empty
  // total cells in B, and a row C with no cells after its key. B and C must come out with 0 and
  // 0.000000, and C gets an empty cell for x.
  const std::string input = "k\tx\tn\tr\nA\ta\t1\t0.5\nA\t\t2\t0.25\nB\tb\t\t\nC\n";
  write_file(dir / "in.tsv", input);
  std::vector<std::string> spec = {"kk", "ln", "dr"};
  std::vector<std::string> first = {"in.tsv", "once.tsv"}, second = {"once.tsv", "twice.tsv"};
  first.insert(first.end(), spec.begin(), spec.end());
  second.insert(second.end(), spec.begin(), spec.end());
  // An ASSERT, because the second run reads once.tsv and would say nothing useful if the first had
  // not made it.
  ASSERT_EQ(run_program(k_program, first, dir.path()).status, 0);
  ASSERT_EQ(run_program(k_program, second, dir.path()).status, 0);
  EXPECT_EQ(read_file(dir / "once.tsv"),
            "k\tx\tn\tr\r\nA\ta\t3\t0.750000\t\r\nB\tb\t0\t0.000000\t\r\n"
            "C\t\t0\t0.000000\t\r\n");
  // Rows in once.tsv already end in a TAB, and the second run must not add another. Totals already
  // printed must also read back and print as the same bytes.
  EXPECT_EQ(read_file(dir / "twice.tsv"), read_file(dir / "once.tsv"));
}

// A table far larger than one read and one write: the output is synced on the way and still
// comes out whole.
TEST(EndToEnd, LargeTableComesOutWhole) {
  std::string input = "k\tn\tr\tnote\r\n";
  // The title row already ends in CR LF, so it is the same in the input and in the wanted output.
  std::string wanted = input;
  // Each group is two rows that condense to one. Group 5 has 5 and 1, and 0.25 and 0.5, which
  // gives 6 and 0.750000 with the first row's note. Neighbouring groups have different keys, so
  // they never merge.
  for (int group = 0; group < 400000; ++group) {
    const std::string key = std::to_string(group), n = std::to_string(group % 7);
    input += key + "\t" + n + "\t0.25\tfirst row\r\n" + key + "\t1\t0.5\tsecond row\r\n";
    wanted += key + "\t" + std::to_string(group % 7 + 1) + "\t0.750000\tfirst row\t\r\n";
  }
  TempDir dir;
  write_file(dir / "in.tsv", input);
  Outcome outcome = run_program(k_program, {"in.tsv", "out.tsv", "kk", "ln", "dr"}, dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_TRUE(read_file(dir / "out.tsv") == wanted);  // not printed: megabytes
}

// A table of many megabytes, read by range on several threads, gives the bytes one thread
// gives: CRs everywhere, blank lines, long lines and groups of every size, one of them larger
// than many ranges; and, cut short by a 0x1A far into it, the same shorter output.
TEST(EndToEnd, ManyThreadsGiveWhatOneGives) {
  std::string input = "k\tn\tr\tnote\r\n";
  // The fixed seed gives a build the same table on each run, so a failure can be repeated.
  std::mt19937 random(7);
  // The size is looked at only between groups, so the table ends with a complete group, somewhat
  // past 6 MiB.
  for (int group = 0; input.size() < (std::size_t{6} << 20); ++group) {
    // Group 0 and each 9973rd group after it have 40000 rows; the others have one to five.
    const int rows = group % 9973 == 0 ? 40000 : static_cast<int>(random() % 5) + 1;
    for (int row = 0; row < rows; ++row) {
      // A CR follows the key in every third row. CRs are dropped on input, so the key must still
      // equal its neighbours' and the group must not split there. The real values are all whole
      // numbers plus .25, which binary floating point adds exactly, so the order in which partial
      // sums are joined cannot change the printed total.
      input += std::to_string(group) + (row % 3 == 0 ? "\r" : "") + "\t" +
               std::to_string(random() % 1000) + "\t" + std::to_string(random() % 100) + ".25\t";
      // Roughly one row in 20000 has a note of 300000 bytes, which alone spans more than 70 of the
      // 4099-byte ranges used below.
      input += random() % 20000 == 0 ? std::string(300000, 'x') : "note";
      input += random() % 2 ? "\r\n" : "\n";
      // Adds two blank lines after about one row in 50, often in the middle of a group, which they
      // must not end.
      if (random() % 50 == 0) input += "\r\n\n";
    }
  }
  std::string cut = input;
  // Goes in 1 MiB before the end, wherever that falls, even inside a field. Everything after it
  // must be ignored.
  cut.insert(cut.size() - (std::size_t{1} << 20), "\x1a");
  // Size of the output for the full table, 0 until that table is done. The cut table is measured
  // against it, so the full one has to come first in the loop below.
  std::size_t whole = 0;
  for (const std::string* table : {&input, &cut}) {
    TempDir dir;
    write_file(dir / "in.tsv", *table);
    std::string one;
    // One thread must come first: its output becomes the reference in `one` for the other two
    // runs. An empty value leaves the number of threads to the program.
    for (const char* threads : {"1", "", "3"}) {
      SCOPED_TRACE(std::string(threads) + (table == &cut ? " threads, cut short" : " threads"));
      // The program would refuse an output that the previous round had left.
      fs::remove(dir / "out.tsv");
      Outcome outcome =
          run_program(k_program, {"in.tsv", "out.tsv", "kk", "ln", "dr"}, dir.path(), [threads] {
            setenv("RUVENKAL_THREADS", threads, 1);
            // Ranges of 4099 bytes cut the table at many places, inside rows, keys and line ends,
            // without needing a larger file.
            if (*threads == '3') setenv("RUVENKAL_CHUNK", "4099", 1);
          });
      ASSERT_EQ(outcome.status, 0);
      std::string output = read_file(dir / "out.tsv");
      if (one.empty()) one = output;
      EXPECT_TRUE(output == one);  // not printed: megabytes
      if (table == &cut) {
        EXPECT_LT(output.size(), whole);
      }
    }
    if (whole == 0) whole = one.size();
  }
  // Runs that all wrote next to nothing would agree with each other too; this makes sure that the
  // comparisons were made on a large output.
  EXPECT_GT(whole, std::size_t{500000});
}

// The output gets its name only at the end of a run, so its mode must be checked on the published
// file: it should be what plain creation gives, 0666 less the umask. With 027 that is 0640.
TEST(EndToEnd, OutputFileModeFollowsTheUmask) {
  TempDir dir;
  write_file(dir / "in.tsv", k_sales);
  // The umask belongs to the whole test process and is inherited by the program. It is put back
  // right after the run, before an ASSERT can leave the function early.
  mode_t old = umask(027);
  Outcome outcome = run_program(k_program, specs({"kshop"}), dir.path());
  umask(old);
  ASSERT_EQ(outcome.status, 0);
  struct stat st;
  ASSERT_EQ(stat((dir / "out.tsv").c_str(), &st), 0);
  // st_mode also holds the file type, so only the permission bits are compared.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}
}  // namespace
