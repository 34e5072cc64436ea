#include "textio/fields.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string_view> walk(std::string_view line) {
  std::vector<std::string_view> fields;
  FieldCursor cursor(line);
  std::string_view field;
  while (cursor.next(field)) fields.push_back(field);
  return fields;
}

struct Case {
  const char* name;
  std::string_view line;
  std::vector<std::string_view> want;
};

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
    list.split(c.line, 100);
    for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(list.field_text(i + 1), c.want[i]);
    EXPECT_EQ(list.field_text(c.want.size() + 1), "") << c.name << ": absent field";
  }
}

TEST(Fields, SplitStopsAtTheLimitAndKeepsTheRest) {
  struct Limited {
    std::string_view line;
    std::size_t limit;
    std::vector<std::string_view> kept;
    std::string_view rest;
  };
  const Limited cases[] = {
      {"a\tb\tc\td", 2, {"a", "b"}, "c\td"},
      {"a\tb\tc\t", 2, {"a", "b"}, "c\t"},
      {"a\tb\t", 2, {"a", "b"}, ""},
      {"a\tb\t\t", 2, {"a", "b"}, "\t"},  // the rest still holds one empty field
      {"a\tb", 5, {"a", "b"}, ""},
      {"a\tb", 0, {}, "a\tb"},
  };
  for (const Limited& c : cases) {
    FieldList list;
    list.split(c.line, c.limit);
    ASSERT_EQ(list.size(), c.kept.size()) << c.line;
    for (std::size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(list.field_text(i + 1), c.kept[i]);
    EXPECT_EQ(list.rest(), c.rest) << c.line;
    // The kept fields and the fields of the rest are the fields of the line.
    std::vector<std::string_view> all = c.kept, whole = walk(c.line);
    for (std::string_view field : walk(list.rest())) all.push_back(field);
    EXPECT_EQ(all, whole) << c.line;
  }
}

TEST(Fields, CopyPointsIntoTheCopy) {
  std::string line = "ab\tcd\tef";
  FieldList list;
  list.split(line, 2);
  std::string copy = line;
  FieldList moved;
  moved.copy_from(list, copy.data());
  line.assign("xx\txx\txx");
  EXPECT_EQ(moved.field_text(2), "cd");
  EXPECT_EQ(moved.field_text(2).data(), copy.data() + 3);
  EXPECT_EQ(moved.rest(), "ef");
  EXPECT_EQ(moved.rest().data(), copy.data() + 6);
}
}  // namespace
