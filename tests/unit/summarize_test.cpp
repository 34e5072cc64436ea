#include "summation/summarize.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "columns/column_plan.hpp"
#include "support/condense_memory.hpp"
#include "support/memory_io.hpp"
#include "textio/line_index.hpp"
#include "textio/text_writer.hpp"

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

namespace {
// A random table whose rows stand where walking them from an index could slip: CR LF and LF
// line ends, CRs of their own, blank lines (a lone CR too), rows short of the columns asked
// for or ending in a TAB, long rows within an index and rows longer than one covers, cells
// that are no number, a 0x1A, a last line with no LF; tables of several index blocks.
std::string random_table(std::mt19937& random) {
  std::string table = "k1\tk2\tn\tr\tnote\n";
  const char* keys[] = {"a", "b", "ab", "", "\x82\xa0"};
  const char* numbers[] = {"1", "-7", "12.5", "", " 3 ", "123456789012", "1e3", "x", "0.25"};
  for (int row = 0, rows = static_cast<int>(random() % 1500); row < rows; ++row) {
    const unsigned shape = random() % 64;
    if (shape == 0) {
      table += random() % 2 ? "\n" : "\r\n";
      continue;
    }
    const int fields = shape < 8 ? static_cast<int>(random() % 5) : 5;
    for (int field = 0; field < fields; ++field) {
      if (field > 0) table += '\t';
      if (field < 2) {
        table += keys[random() % (random() % 8 == 0 ? 5 : 2)];
      } else if (field < 4) {
        table += numbers[random() % (random() % 16 == 0 ? 9 : 3)];
      } else if (shape == 1) {
        // Much of an index's block, or more than it covers.
        table += std::string((random() % 2 ? 5000 : LineIndex::k_block) + random() % 4000, 'w');
      } else {
        table += "note";
      }
    }
    if (shape == 2) table += '\t';
    if (shape == 3) table.insert(table.size() - random() % 3, 1, '\r');
    if (shape == 4 && random() % 8 == 0) table += '\x1a';
    table += random() % 2 ? "\r\n" : "\n";
  }
  if (random() % 4 == 0) table += "a\tb\t1";
  return table;
}
}  // namespace

// Rows walked from an index give the bytes, code and fault of rows read one line at a time,
// whatever the table, the columns asked for, the size of the reads and the threads.
TEST(SummarizeGroups, IndexedRowsGiveTheLineByLineBytes) {
  std::mt19937 random(11);
  const std::vector<std::vector<std::string>> specs = {{"kk1", "kk2", "ln", "dr"},
                                                       {"kk1", "dn", "lr"},
                                                       {"kk1", "kk2"},
                                                       {"kk1", "kk2", "dnote"},
                                                       {"kk1", "ln", "dr", "dn"}};
  for (int round = 0; round < 300; ++round) {
    const std::string table = random_table(random);
    const std::vector<std::string>& spec = specs[random() % specs.size()];
    MemorySource::Options options;
    options.block = random() % 4 == 0 ? 64 + random() % 8192 : std::size_t{1} << 20;
    options.chunk = random() % 4 == 0 ? 1 + random() % 5000 : std::string_view::npos;
    options.threads = random() % 4 == 0 ? 3 : 1;
    options.range = 64 + random() % 4096;
    MemorySource::Options plain = options;
    plain.indexed = false;
    const MemoryRun want = condense_in_memory(table, spec, plain);
    const MemoryRun got = condense_in_memory(table, spec, options);
    ASSERT_EQ(got.result, want.result) << round;
    ASSERT_EQ(got.output, want.output) << round;
    ASSERT_EQ(got.fault.item, want.fault.item) << round;
    ASSERT_EQ(got.fault.line, want.fault.line) << round;
    // No range is read twice: each thread stops where its range does.
    ASSERT_EQ(got.read_here, want.read_here) << round;
  }
}

namespace {
// What condense_rows() leaves after rows of TABLE that begin before STOP.
struct StopRun {
  int result;
  std::uint64_t position;
  std::int64_t lines;
  std::string output;
};
StopRun condense_to(const std::string& table, std::uint64_t stop, bool indexed) {
  MemorySource source(table);
  LineReader reader(source);
  KeptLine title_row;
  ColumnTable columns;
  const std::vector<std::string_view> specs = {"kk1", "ln"};
  if (plan_columns(reader, specs, {}, title_row, columns) != code::ok) return {};
  RowPlan plan(columns);
  plan.indexed = indexed;
  MemorySink sink;
  TextWriter out(sink);
  OpenGroup group;
  RowsRead read;
  StopRun run;
  run.result = condense_rows(reader, plan, stop, group, out, read);
  close_group(group, plan, out);
  out.flush();
  run.position = reader.position();
  run.lines = read.lines;
  run.output = sink.bytes;
  return run;
}
}  // namespace

// A line belongs to the range that holds its first byte: rows walked from an index stop at the
// first line that begins at or past the stop, wherever it falls, as line-by-line reading does.
TEST(SummarizeGroups, IndexedRowsStopWhereTheirRangeDoes) {
  std::string table = "k1\tn\n";
  for (int row = 0; row < 40; ++row) {
    table += std::string(1 + row % 3, static_cast<char>('a' + row / 4)) + "\t" +
             std::to_string(row) + (row % 5 == 0 ? "\r\n" : "\n");
    if (row % 7 == 0) table += "\n";
  }
  table += "\n";  // a blank line last, where a stop may fall
  for (std::uint64_t stop = 0; stop <= table.size() + 1; ++stop) {
    const StopRun want = condense_to(table, stop, false);
    const StopRun got = condense_to(table, stop, true);
    ASSERT_EQ(got.result, want.result) << stop;
    ASSERT_EQ(got.position, want.position) << stop;
    ASSERT_EQ(got.lines, want.lines) << stop;
    ASSERT_EQ(got.output, want.output) << stop;
  }
}
