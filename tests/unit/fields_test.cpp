/*
 * Checks that a line is cut at its TABs into the same fields by FieldList::split(), by
 * split_from() starting from an earlier line's fields, and by FieldWalk one field at a time.
 * Fields are numbered from 1 and are views into the line, so its text must outlive them;
 * copy_from() points a list at another copy of that text.
 */
#include "textio/fields.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {
std::vector<std::string_view> walk(std::string_view line) {
  FieldList list;
  list.split<k_simd_default>(line, std::numeric_limits<std::size_t>::max());
  std::vector<std::string_view> fields;
  for (std::size_t i = 1; i <= list.size(); ++i) fields.push_back(list.field_text(i));
  return fields;
}

struct Case {
  const char* name;
  std::string_view line;
  std::vector<std::string_view> want;
};

// A line has one field more than it has TABs, less one when it ends in a TAB; an empty line has
// none. So "a\tb\t\t", with three TABs, gives 3 + 1 - 1 = 3 fields, the last one empty.
const Case k_cases[] = {
    {"two fields", "a\tb", {"a", "b"}},
    {"final TAB opens no field", "a\tb\t", {"a", "b"}},
    {"empty middle field", "a\t\tb", {"a", "", "b"}},
    {"only the last TAB is dropped", "a\tb\t\t", {"a", "b", ""}},
    {"a lone TAB is one empty field", "\t", {""}},
    {"leading TAB opens an empty field", "\ta", {"", "a"}},
    {"empty line has no field", "", {}},
    {"spaces belong to the field", " a \t b", {" a ", " b"}},
};

TEST(Fields, SplitAtTabs) {
  for (const Case& c : k_cases) {
    EXPECT_EQ(walk(c.line), c.want) << c.name;
    FieldList list;
    list.split<k_simd_default>(c.line, 100);
    for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(list.field_text(i + 1), c.want[i]);
    // An absent field reads the same as an empty one; the number of fields tells them apart.
    EXPECT_EQ(list.field_text(c.want.size() + 1), "") << c.name << ": absent field";
    FieldWalk each(c.line);
    std::vector<std::string_view> walked;
    // The walk ends on the result of next(), not on empty text, since a field may itself be empty.
    for (std::string_view field; each.next(field);) walked.push_back(field);
    EXPECT_EQ(walked, c.want) << c.name << ": walked";
  }
}

TEST(Fields, SplitStopsAtTheLimit) {
  struct Limited {
    std::string_view line;
    std::size_t limit;
    std::vector<std::string_view> kept;
  };
  // With "a\tb\t\t", a limit of 3 keeps the empty third field and a limit of 2 drops it.
  const Limited cases[] = {
      {"a\tb\tc\td", 2, {"a", "b"}},
      {"a\tb\tc\t", 2, {"a", "b"}},
      {"a\tb\t", 2, {"a", "b"}},
      {"a\tb\t\t", 2, {"a", "b"}},
      {"a\tb\t\t", 3, {"a", "b", ""}},
      {"a\tb", 5, {"a", "b"}},
      {"a\tb", 0, {}},
  };
  for (const Limited& c : cases) {
    FieldList list;
    list.split<k_simd_default>(c.line, c.limit);
    ASSERT_EQ(list.size(), c.kept.size()) << c.line;
    for (std::size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(list.field_text(i + 1), c.kept[i]);
    EXPECT_EQ(list.field_text(c.kept.size() + 1), "") << c.line << ": past the limit";
  }
}

// A line known to start with another's first fields and a TAB is split as split() splits it.
TEST(Fields, SplitFromKnownFieldsAsSplitDoes) {
  struct Known {
    std::string_view same, line;
    std::size_t fields, limit;
  };
  const Known cases[] = {
      {"a\tb\t1", "a\tb\t2\t3", 2, 4},    {"a\tb\t1", "a\tb\t", 2, 4},
      {"a\tb\t1", "a\tb\t\t", 2, 4},      {"a\tb\t1", "a\tb\t\t\t", 2, 4},
      {"a\tb\t1", "a\tb\tx\ty\tz", 2, 3}, {"a\tb\t1", "a\tb\tx", 2, 2},
      {"a\t\t1", "a\t\t\t", 2, 3},        {"\tb", "\tb\t7", 2, 3},
      {"a\tb\t1", "a\tb\t2", 1, 3},       {"abc\td", "abc\t\t\t9", 1, 5},
  };
  for (const Known& c : cases) {
    FieldList same, known, split;
    same.split<k_simd_default>(c.same, c.limit);
    known.split_from<k_simd_default>(c.line, c.limit, same, c.fields);
    split.split<k_simd_default>(c.line, c.limit);
    ASSERT_EQ(known.size(), split.size()) << c.line;
    // Goes one past the last field, so that the absent field is compared as well.
    for (std::size_t i = 1; i <= split.size() + 1; ++i) {
      EXPECT_EQ(known.field_text(i), split.field_text(i)) << c.line << " field " << i;
      // The known fields have the same bytes in both lines, so only the address shows that they
      // point into the new line and not the earlier one.
      EXPECT_EQ(known.field_text(i).data(), split.field_text(i).data()) << c.line << " " << i;
    }
  }
}

TEST(Fields, CopyPointsIntoTheCopy) {
  std::string line = "ab\tcd\tef";
  FieldList list;
  list.split<k_simd_default>(line, 2);
  std::string copy = line;
  FieldList moved;
  moved.copy_from(list, copy.data());
  // Overwrites the original, so a field still pointing there would read "xx". In the copy "cd"
  // starts at byte 3, after "ab" and its TAB.
  line.assign("xx\txx\txx");
  EXPECT_EQ(moved.field_text(2), "cd");
  EXPECT_EQ(moved.field_text(2).data(), copy.data() + 3);
  EXPECT_EQ(moved.field_text(1).data(), copy.data());
}
}  // namespace
