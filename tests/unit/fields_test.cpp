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

TEST(Fields, SplitStopsAtTheLimit) {
  FieldList list;
  list.split("a\tb\tc\td", 2);
  EXPECT_EQ(list.field_text(1), "a");
  EXPECT_EQ(list.field_text(2), "b");
  EXPECT_EQ(list.field_text(3), "");
}

TEST(Fields, RebasePointsIntoTheCopy) {
  std::string line = "ab\tcd\tef";
  FieldList list;
  list.split(line, 10);
  std::string copy = line;
  list.rebase(copy.data());
  line.assign("xx\txx\txx");
  EXPECT_EQ(list.field_text(2), "cd");
  EXPECT_EQ(list.field_text(2).data(), copy.data() + 3);
}
}  // namespace
