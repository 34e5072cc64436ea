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
