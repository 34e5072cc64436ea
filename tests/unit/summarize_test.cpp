#include "summation/summarize.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/condense_memory.hpp"

namespace {
const std::string k_input =
    "shop\titem\tqty\n"
    "A\tx\t2\n"
    "A\ty\t3\n"
    "B\tz\t1\n";

TEST(SummarizeGroups, ReadErrorMidInputIsAnError) {
  MemoryRun run = condense_in_memory(k_input, {"kshop", "lqty"}, {.fail_at = 20});
  EXPECT_EQ(run.result, code::input_read);
}

TEST(SummarizeGroups, WriteFailureIsAnError) {
  // The sink takes nothing at all: the failure must surface at the end, not vanish.
  MemoryRun run = condense_in_memory(k_input, {"kshop", "lqty"}, {}, 0);
  EXPECT_EQ(run.result, code::output_write);
}

TEST(SummarizeGroups, FaultNamesItemAndLine) {
  MemoryRun run = condense_in_memory(k_input + "\nB\tz\tmany\n", {"kshop", "dqty"});
  EXPECT_EQ(run.result, code::not_number);
  EXPECT_EQ(run.fault.item, 0);  // dqty, the first total
  EXPECT_EQ(run.fault.line, 6);  // the title row is line 1, the blank line counts
}

TEST(SummarizeGroups, SameRowsInAnyBlockSizeGiveSameBytes) {
  std::string want = condense_in_memory(k_input, {"kshop", "lqty"}).output;
  EXPECT_EQ(want, "shop\titem\tqty\r\nA\tx\t5\t\r\nB\tz\t1\t\r\n");
  for (std::size_t chunk : {1, 2, 5}) {
    EXPECT_EQ(condense_in_memory(k_input, {"kshop", "lqty"}, {.chunk = chunk}).output, want);
  }
}
}  // namespace

namespace {
// Rows whose keys lead them are told apart by the bytes of those keys; each case here sits
// where that could go wrong: a key that only starts like the group's, a row that ends with its
// keys or lacks one, an empty key, a group row that lacks a key itself.
TEST(SummarizeGroups, LeadingKeysGroupAsFieldByField) {
  const std::string input =
      "k1\tk2\tn\n"
      "a\tb\t1\n"
      "a\tb\t2\t\n"
      "a\tbc\t4\n"
      "a\tb\n"
      "a\tb\t8\n"
      "a\tb\t\n"
      "a\t\t16\n"
      "a\n"
      "a\t\t32\n"
      "a\t64\n"
      "a\n"
      "a\t\t128\n"
      "\tb\t256\n"
      "\tb\t512\n";
  const MemoryRun run = condense_in_memory(input, {"kk1", "kk2", "ln"});
  ASSERT_EQ(run.result, code::ok);
  EXPECT_EQ(run.output,
            "k1\tk2\tn\r\n"
            "a\tb\t3\t\r\n"
            "a\tbc\t4\t\r\n"
            "a\tb\t8\t\r\n"
            "a\t\t48\t\r\n"
            "a\t64\t0\t\r\n"
            "a\t\t128\t\r\n"
            "\tb\t768\t\r\n");
}
}  // namespace
