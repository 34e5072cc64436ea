#include "columns/column_spec.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "codes.hpp"

namespace {
// Resolves SPEC against the fields of TITLE_ROW, as the set-up does.
int resolve(std::string_view spec, std::string_view title_row, ColumnTable& table) {
  FieldList titles;
  titles.split(title_row, std::numeric_limits<std::size_t>::max());
  return resolve_column_spec(spec, titles, table);
}

// Shift_JIS: 店舗 (shop), 売上 (sales).
const std::string k_shop = "\x93\x58\x95\xdc";
const std::string k_sales = "\x94\x84\x8f\xe3";
const std::string k_title = k_shop + "\tName\t" + k_sales + "\t\tName\t" + k_sales;

struct Case {
  const char* name;
  std::string spec;
  int result;
  int key_column;  // 0: registers a total, when it succeeds
  int sum_column;
  char kind;
};

TEST(ResolveColumnSpec, MatchesTitlesWhole) {
  const Case cases[] = {
      {"key", "k" + k_shop, code::ok, 1, 0, 0},
      {"upper-case letter", "K" + k_shop, code::ok, 1, 0, 0},
      {"integer total", "l" + k_sales, code::ok, 0, 3, 'l'},
      {"real total", "D" + k_sales, code::ok, 0, 3, 'd'},
      {"leftmost of two", "kName", code::ok, 2, 0, 0},
      {"empty title", "k", code::ok, 4, 0, 0},
      {"title is case-sensitive", "kname", code::column_missing, 0, 0, 0},
      {"no prefix match", "kNam", code::column_missing, 0, 0, 0},
      {"no longer match", "kNamex", code::column_missing, 0, 0, 0},
      {"bad letter", "x" + k_sales, code::spec_letter, 0, 0, 0},
      {"empty specification", "", code::spec_letter, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ColumnTable table;
    EXPECT_EQ(resolve(c.spec, k_title, table), c.result) << c.name;
    if (c.result != code::ok) {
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

TEST(ResolveColumnSpec, NoEmptyTitleMeansMissing) {
  ColumnTable table;
  EXPECT_EQ(resolve("k", "a\tb", table), code::column_missing);
}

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
