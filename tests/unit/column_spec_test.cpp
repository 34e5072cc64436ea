/*
 * Runs resolve_column_spec() on title rows held in memory and checks both the code it returns and
 * what it leaves in the ColumnTable. A table gathers entries over successive calls, so tests of a
 * single outcome start from a fresh one, while those about a full list or a repeated column keep
 * using the same one. The first tests match titles byte for byte; the last brings in titles typed
 * in UTF-8 and byte order marks.
 */
#include "columns/column_spec.hpp"

#include <gtest/gtest.h>

#include <string>

#include "codes.hpp"

namespace {
// Resolves SPEC against the fields of TITLE_ROW, as the set-up does on POSIX, where the
// specification as typed is its own bytes.
int resolve(std::string_view spec, std::string_view title_row, ColumnTable& table) {
  return resolve_column_spec(spec, spec, title_row, table);
}

// Shift_JIS: 店舗 (shop), 売上 (sales).
const std::string k_shop = "\x93\x58\x95\xdc";
const std::string k_sales = "\x94\x84\x8f\xe3";
// Columns 1 to 6 are shop, Name, sales, an empty title, Name and sales. Name and sales come twice
// so that the leftmost match, 2 or 3, differs from the later one, 5 or 6.
const std::string k_title = k_shop + "\tName\t" + k_sales + "\t\tName\t" + k_sales;

// A failing case has 0 in both columns. The kind is compared for totals alone, so key and failing
// cases carry integer as a filler.
struct Case {
  const char* name;
  std::string spec;
  int result;
  int key_column;  // 0: registers a total, when it succeeds
  int sum_column;
  SumKind kind;
};

// The letter is taken in either case, but the title must match in case and to its full length. A
// letter alone asks for the empty title, here column 4.
TEST(ResolveColumnSpec, MatchesTitlesWhole) {
  const Case cases[] = {
      {"key", "k" + k_shop, code::ok, 1, 0, SumKind::integer},
      {"upper-case letter", "K" + k_shop, code::ok, 1, 0, SumKind::integer},
      {"integer total", "l" + k_sales, code::ok, 0, 3, SumKind::integer},
      {"real total", "D" + k_sales, code::ok, 0, 3, SumKind::real},
      {"leftmost of two", "kName", code::ok, 2, 0, SumKind::integer},
      {"empty title", "k", code::ok, 4, 0, SumKind::integer},
      {"title is case-sensitive", "kname", code::column_missing, 0, 0, SumKind::integer},
      {"no prefix match", "kNam", code::column_missing, 0, 0, SumKind::integer},
      {"no longer match", "kNamex", code::column_missing, 0, 0, SumKind::integer},
      {"bad letter", "x" + k_sales, code::spec_letter, 0, 0, SumKind::integer},
      {"empty specification", "", code::spec_letter, 0, 0, SumKind::integer},
  };
  for (const Case& c : cases) {
    ColumnTable table;
    EXPECT_EQ(resolve(c.spec, k_title, table), c.result) << c.name;
    if (c.result != code::ok) {
      // The counts are added to check both lists at once: a refused specification must leave no
      // entry in either.
      EXPECT_EQ(table.key_count + table.sum_count, 0) << c.name;
    } else if (c.key_column != 0) {
      ASSERT_EQ(table.key_count, 1) << c.name;
      EXPECT_EQ(table.key_columns[0], c.key_column) << c.name;
    } else {
      ASSERT_EQ(table.sum_count, 1) << c.name;
      EXPECT_EQ(table.sum_items[0].column, c.sum_column) << c.name;
      EXPECT_EQ(table.sum_items[0].kind, c.kind) << c.name;
      EXPECT_EQ(table.sum_items[0].title, k_sales) << c.name;
    }
  }
}

// A bare "k" looks for an empty title; with none in the row it must fail rather than settle for
// some column.
TEST(ResolveColumnSpec, NoEmptyTitleMeansMissing) {
  ColumnTable table;
  EXPECT_EQ(resolve("k", "a\tb", table), code::column_missing);
}

// Ten entries fill a list of keys or of totals. From then on spec_full comes before any other
// answer, even for "xName" and "kMissing", which would give spec_letter and column_missing with
// room left, and a full list of one kind refuses the other kind too.
TEST(ResolveColumnSpec, FullListRefusesEverySpecification) {
  for (bool keys : {true, false}) {
    ColumnTable table;
    for (int i = 0; i < 10; ++i) {
      ASSERT_EQ(resolve(keys ? "kName" : "lName", k_title, table), code::ok);
    }
    for (const char* spec : {"kName", "lName", "dName", "xName", "kMissing"}) {
      EXPECT_EQ(resolve(spec, k_title, table), code::spec_full) << spec;
    }
  }
}

// Column 3 becomes a key once and a total twice; repeats are not merged, so each takes an entry of
// its own.
TEST(ResolveColumnSpec, SameColumnMayRepeat) {
  ColumnTable table;
  std::string key = "k" + k_sales, sum = "l" + k_sales;
  EXPECT_EQ(resolve(key, k_title, table), code::ok);
  EXPECT_EQ(resolve(sum, k_title, table), code::ok);
  EXPECT_EQ(resolve(sum, k_title, table), code::ok);
  EXPECT_EQ(table.key_count, 1);
  EXPECT_EQ(table.sum_count, 2);
}
}  // namespace

namespace {
// A title typed in UTF-8 (the literals below are UTF-8) is converted to Shift_JIS only when
// its own bytes match no title; a byte order mark before the first title is looked past, and
// that title is still the leftmost.
TEST(ResolveColumnSpec, TypedTitlesAndByteOrderMarks) {
  const std::string bom = "\xef\xbb\xbf";
  // Each specification here starts with l, so a match lands in sum_items. The title expected is
  // the row's own bytes, without a byte order mark that was looked past.
  struct TitleCase {
    const char* name;
    std::string title_row;
    std::string spec;
    int column;         // 0: not found
    std::string title;  // the title the table keeps for messages
  };
  // In the first case no column has the typed bytes, so they are converted to 94 84 8F E3 and
  // column 2 matches. In the second, column 2 equals the typed bytes and is found, although column
  // 1 holds the converted form and lies further left.
  const TitleCase cases[] = {
      {"UTF-8 title finds its Shift_JIS column", "x\t" + k_sales, "l売上", 2, k_sales},
      {"exact bytes win over the conversion", k_sales + "\t売上", "l売上", 2, "売上"},
      {"Shift_JIS title needs no conversion", "x\t" + k_sales, "l" + k_sales, 2, k_sales},
      {"ASCII title is not converted", "x\tsales", "lSales", 0, ""},
      {"invalid UTF-8 is not converted", "x\t" + k_sales, "l\xe5\xa3", 0, ""},
      {"no Shift_JIS form", "x\t?", "l한", 0, ""},
      {"half-width katakana", "x\t\xb1\xb2", "lｱｲ", 2, "\xb1\xb2"},
      {"full-width tilde", "x\t\x81\x60", "l～", 2, "\x81\x60"},
      // The JIS and CP932 look-alikes, as either one is typed, find the table's code.
      {"wave dash", "x\t\x81\x60", "l〜", 2, "\x81\x60"},
      {"full-width tilde", "x\t\x81\x60", "l～", 2, "\x81\x60"},
      {"minus sign", "x\t\x81\x7c", "l−", 2, "\x81\x7c"},
      {"full-width hyphen-minus", "x\t\x81\x7c", "l－", 2, "\x81\x7c"},
      {"double vertical line", "x\t\x81\x61", "l‖", 2, "\x81\x61"},
      {"parallel to", "x\t\x81\x61", "l∥", 2, "\x81\x61"},
      {"em dash", "x\t\x81\x5c", "l—", 2, "\x81\x5c"},
      {"horizontal bar", "x\t\x81\x5c", "l―", 2, "\x81\x5c"},
      {"cent sign", "x\t\x81\x91", "l¢", 2, "\x81\x91"},
      {"full-width cent sign", "x\t\x81\x91", "l￠", 2, "\x81\x91"},
      {"pound sign", "x\t\x81\x92", "l£", 2, "\x81\x92"},
      {"full-width pound sign", "x\t\x81\x92", "l￡", 2, "\x81\x92"},
      {"not sign", "x\t\x81\xca", "l¬", 2, "\x81\xca"},
      {"full-width not sign", "x\t\x81\xca", "l￢", 2, "\x81\xca"},
      {"yen sign is 0x5C", "x\tA\\B", "lA¥B", 2, "A\\B"},
      {"overline is 0x7E", "x\tA~B", "lA‾B", 2, "A~B"},
      // NEC and IBM codes of one character: either code is found by the character.
      {"IBM code of 髙", "x\t\xfb\xfc", "l髙", 2, "\xfb\xfc"},
      {"NEC-selected IBM code of 髙", "x\t\xee\xe0", "l髙", 2, "\xee\xe0"},
      {"IBM code of Ⅰ", "x\t\xfa\x4a", "lⅠ", 2, "\xfa\x4a"},
      {"NEC code of ≒", "x\t\x87\x90", "l≒", 2, "\x87\x90"},
      {"exact bytes in column 3 win over a character match in column 1", "\x81\x60\tx\t〜", "l〜",
       3, "〜"},
      {"leftmost character match", "x\t\x81\x60\t\x81\x60", "l〜", 2, "\x81\x60"},
      {"NEC and IBM extensions", "x\t\x87\x40\xfa\x40", "l①ⅰ", 2, "\x87\x40\xfa\x40"},
      {"byte order mark looked past", bom + "sales\tx", "lsales", 1, "sales"},
      {"byte order mark kept when it matches", bom + "sales\tx", "l" + bom + "sales", 1,
       bom + "sales"},
      {"the first title past its mark is leftmost", bom + "sales\tsales", "lsales", 1, "sales"},
      {"mark and conversion together", bom + k_sales + "\tx", "l売上", 1, k_sales},
      {"a mark only counts before the first title", "x\t" + bom + "sales", "lsales", 0, ""},
  };
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.name);
    ColumnTable table;
    EXPECT_EQ(resolve(c.spec, c.title_row, table), c.column ? code::ok : code::column_missing);
    if (c.column == 0) continue;
    ASSERT_EQ(table.sum_count, 1);
    EXPECT_EQ(table.sum_items[0].column, c.column);
    EXPECT_EQ(table.sum_items[0].title, c.title);
    // The typed title is kept beside the row's, less its one-byte letter: the first case keeps 売上
    // in UTF-8 here and the Shift_JIS bytes in title.
    EXPECT_EQ(table.sum_items[0].typed_title, c.spec.substr(1));
  }
}
}  // namespace
