// Ranges as values, without threads: the value of each range computed alone, then joined in
// file order, gives what one thread reading every row gives.
#include "parallel/fold.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "columns/column_plan.hpp"
#include "parallel/range_value.hpp"
#include "summation/totals.hpp"
#include "support/condense_memory.hpp"

namespace {
// The table INPUT condensed as two ranges, the data rows up to byte SPLIT and the rest, each
// computed into a value of its own and joined by a fold; the second computed from byte
// SECOND_FROM, when given, as if the file had changed. READ_HERE: the ranges the fold read
// itself.
MemoryRun two_ranges(std::string_view input, const std::vector<std::string>& specs,
                     std::uint64_t split, std::uint64_t second_from = 0) {
  MemoryRun run;
  MemorySource source(input);
  LineReader reader(source, 16);
  const std::vector<std::string_view> spec_views(specs.begin(), specs.end());
  KeptLine title_row;
  ColumnTable table;
  if ((run.result = plan_columns(reader, spec_views, specs, title_row, table)) != code::ok)
    return run;
  const RowPlan plan(table);
  MemorySink sink;
  TextWriter out(sink, 512);
  out.put(title_row.text);
  out.put_line_end();
  Fold fold(reader, plan, out);
  const std::uint64_t data_start = reader.position();
  RangeWorker worker(source, plan, SIZE_MAX, SIZE_MAX);
  RangeValue first, second;
  worker.compute(data_start, split, true, first);
  worker.compute(second_from > 0 ? second_from : split, UINT64_MAX, false, second);
  run.result = fold.join(&first, split);
  if (run.result == code::ok && !fold.ended()) run.result = fold.join(&second, UINT64_MAX);
  if (run.result == code::ok) fold.finish();
  if (!out.flush() && run.result == code::ok) run.result = code::output_write;
  run.fault = fold.fault();
  run.read_here = fold.read();
  run.output = std::move(sink.bytes);
  return run;
}

struct Case {
  const char* name;
  std::string input;
  std::vector<std::string> specs;
  bool all_joined;  // no range needs reading again, wherever the split falls
};

const std::int64_t k_most = std::numeric_limits<std::int64_t>::max();

const Case k_cases[] = {
    {"groups of every length, blank lines, CR LF",
     "k\tn\tx\r\nA\t1\t0.5\r\nA\t2\t0.25\r\n\r\nB\t3\t1\r\n\nB\t4\t2\r\nC\t5\t3\r\n"
     "C\t6\t4\r\nC\t7\t5\r\nD\t8\t6\r\n",
     {"kk", "ln", "dx"},
     true},
    {"keys not leading, short rows, stray CRs and no final LF",
     "n\tk\tx\n1\tA\t1\n2\tA\n3\r\tB\t2\n4\tB\t3\r\n5\t\t\n6\n7\tC\t4",
     {"kk", "ln", "dx"},
     true},
    {"a running total that leaves the 64-bit range and comes back on adjacent rows",
     "k\tn\nA\t" + std::to_string(k_most - 10) + "\nA\t1\nA\t20\nA\t-20\nA\t1\nB\t1\n",
     {"kk", "ln"},
     false},
    {"a total that comes back on adjacent rows, but only after the group's own start",
     "k\tn\nA\t1\nA\t-" + std::to_string(k_most) + "\nA\t-2\nA\t" + std::to_string(k_most) +
         "\nA\t5\nB\t1\n",
     {"kk", "ln"},
     false},
    {"real totals whose sum depends on the order of adding",
     "k\tx\nA\t1e16\nA\t1\nA\t1\nA\t1\nA\t-1e16\nB\t3\n",
     {"kk", "dx"},
     true},
    {"a real total that overflows",
     "k\tx\nA\t1e308\nA\t1e308\nA\t-1e308\nB\t1\n",
     {"kk", "dx"},
     false},
    {"a cell that is no number, late in a group",
     "k\tn\nA\t1\nA\t2\n\nA\tthree\nA\t4\nB\t5\n",
     {"kk", "ln"},
     false},
    {"a 0x1A ends the input inside a line",
     "k\tn\nA\t1\nA\t2\nB\t3\x1a\tjunk\nC\t9\nC\t9\n",
     {"kk", "ln"},
     true},
    {"blank lines only", "k\tn\n\n\r\n\n", {"kk", "ln"}, true},
};

// Every split point, inside keys, numbers, CR LF pairs and blank runs: the bytes, the result,
// the item and line at fault are one thread's.
TEST(Fold, TwoRangesJoinAsOneThreadReads) {
  for (const Case& c : k_cases) {
    const MemoryRun one = condense_in_memory(c.input, c.specs);
    const std::uint64_t data_start = c.input.find('\n') + 1;
    for (std::uint64_t split = data_start + 1; split <= c.input.size(); ++split) {
      SCOPED_TRACE(std::string(c.name) + ", split at " + std::to_string(split));
      const MemoryRun two = two_ranges(c.input, c.specs, split);
      EXPECT_EQ(two.result, one.result);
      EXPECT_EQ(two.output, one.output);
      EXPECT_EQ(two.fault.item, one.fault.item);
      EXPECT_EQ(two.fault.line, one.fault.line);
      if (c.all_joined) {
        EXPECT_EQ(two.read_here, 0u);
      }
    }
  }
}

// A value whose lines do not begin where those joined before it end, as when the file changed
// under the run, is not used: the fold reads the rows from there itself.
TEST(Fold, AValueThatDoesNotBeginWhereTheLinesJoinedEndIsReadAgain) {
  const std::string input = "k\tn\nA\t1\nA\t2\nB\t3\n";
  const std::uint64_t second_row = input.find("A\t2"), third_row = input.find("B\t3");
  const MemoryRun one = condense_in_memory(input, {"kk", "ln"});
  const MemoryRun two = two_ranges(input, {"kk", "ln"}, second_row, third_row);
  EXPECT_EQ(two.result, code::ok);
  EXPECT_EQ(two.output, one.output);
  EXPECT_EQ(two.read_here, 1u);
}

// The fold's own reading ends the input where a 0x1A cuts the last line it reads.
TEST(Fold, ItsOwnReadingSeesTheInputEndAtA0x1A) {
  const std::string input = "k\tn\nA\t1\nB\t3\x1a\tjunk\nC\t9\n";
  MemorySource source(input);
  LineReader reader(source, 16);
  std::string_view title;
  ASSERT_EQ(reader.read_line<k_simd_default>(title), 1);
  ColumnTable table;
  table.key_columns[table.key_count++] = 1;
  const RowPlan plan(table);
  MemorySink sink;
  TextWriter out(sink);
  Fold fold(reader, plan, out);
  ASSERT_EQ(fold.read_to(input.find("B\t3") + 1), code::ok);
  EXPECT_TRUE(fold.ended());
}

// A range that fails leaves nothing of its value kept in the worker's reader: the value's slot
// is another thread's once it is handed over, and the worker's next range must not write to
// it.
TEST(Fold, AFailedValueIsLeftAloneByTheWorkersNextRange) {
  const std::string input = "k\tn\nA\t1\nB\t12x\nC\t1\nD\t2\n";
  MemorySource source(input);
  ColumnTable table;
  table.key_columns[table.key_count++] = 1;
  table.sum_items[0].column = 2;
  table.sum_count = 1;
  const RowPlan plan(table);
  RangeWorker worker(source, plan, SIZE_MAX, SIZE_MAX);
  RangeValue failed, next;
  const std::uint64_t data_start = input.find('A');
  worker.compute(data_start, input.find('C'), true, failed);
  ASSERT_EQ(failed.code, code::not_number);
  // As the thread it was handed to might leave it.
  const std::string_view left = "left here";
  failed.last.row.text = left;
  failed.head.row.text = left;
  worker.compute(input.find('C'), UINT64_MAX, false, next);
  EXPECT_EQ(next.code, code::ok);
  EXPECT_EQ(failed.last.row.text.data(), left.data());
  EXPECT_EQ(failed.head.row.text.data(), left.data());
}

// Generated tables of every shape condensed on threads, ranges of a few bytes: every value is
// joined, none read again by the writer.
TEST(Fold, OrdinaryTablesNeedNoRangeReadAgain) {
  for (std::size_t range : {std::size_t{3}, std::size_t{17}, std::size_t{200}}) {
    SCOPED_TRACE("ranges of " + std::to_string(range));
    std::string input = "k\tj\tn\tx\r\n";
    for (int row = 0; row < 500; ++row) {
      input += std::to_string(row / 7) + "\t" + std::to_string(row / 3 % 2) + "\t" +
               std::to_string(row * 37 % 101 - 50) + "\t" + std::to_string(row % 13) + ".25" +
               (row % 11 == 0 ? "\n\n" : "\r\n");
    }
    const std::vector<std::string> specs = {"kk", "kj", "ln", "dx"};
    const MemoryRun one = condense_in_memory(input, specs);
    const MemoryRun many = condense_in_memory(input, specs, {.threads = 3, .range = range});
    EXPECT_EQ(many.result, code::ok);
    EXPECT_EQ(many.output, one.output);
    EXPECT_EQ(many.read_here, 0u);
  }
}

// The totals of rows added up apart, then joined to a group's: as adding them one at a time.
TEST(PartialTotals, JoinAddsAsRowByRow) {
  ColumnTable table;
  table.sum_items[0].column = 1;
  table.sum_items[1].column = 2;
  table.sum_items[1].kind = SumKind::real;
  table.sum_count = 2;
  const SumColumns sums(table);
  struct Join {
    const char* name;
    std::int64_t total;
    double real;
    std::vector<std::string> rows;
    bool joins;
    std::int64_t want_total;
    double want_real;
  };
  const Join joins[] = {
      {"sums and reals in order", 5, 1e16, {"1\t1", "-3\t1", "2\t1"}, true, 5, 1e16},
      {"the running total leaves the range on the way",
       k_most - 5,
       0,
       {"10\t0", "-10\t0"},
       false,
       k_most - 5,
       0},
      {"the running total leaves it downwards",
       -k_most + 5,
       0,
       {"-10\t0", "10\t0"},
       false,
       -k_most + 5,
       0},
      {"up to the very edge", k_most - 5, 0, {"5\t0", "-5\t0"}, true, k_most - 5, 0},
      {"a real total that overflows on the way",
       0,
       1e308,
       {"0\t1e308", "0\t-1e308"},
       false,
       0,
       1e308},
      {"no rows", 7, 0.5, {}, true, 7, 0.5},
  };
  for (const Join& j : joins) {
    SCOPED_TRACE(j.name);
    PartialTotals part;
    std::vector<std::string> held(j.rows.begin(), j.rows.end());
    for (const std::string& text : held) {
      FieldList row;
      row.split<k_simd_default>(text, 2);
      int failed = -1;
      ASSERT_EQ(add_row(row, sums, part, failed), code::ok);
    }
    Totals totals;
    totals.longs[0] = j.total;
    totals.doubles[1] = j.real;
    EXPECT_EQ(join(part, sums, totals), j.joins);
    EXPECT_EQ(totals.longs[0], j.want_total);
    EXPECT_EQ(totals.doubles[1], j.want_real);
  }
}

// Rows whose integer sums alone leave the range cannot be added up apart: the thread holding
// their group must read them, for totals before them may bring them back.
TEST(PartialTotals, RowsWhoseOwnSumOverflowsAreRefused) {
  ColumnTable table;
  table.sum_items[0].column = 1;
  table.sum_count = 1;
  const SumColumns sums(table);
  PartialTotals part;
  const std::string big = std::to_string(k_most);
  FieldList row;
  row.split<k_simd_default>(big, 1);
  int failed = -1;
  ASSERT_EQ(add_row(row, sums, part, failed), code::ok);
  EXPECT_EQ(add_row(row, sums, part, failed), code::overflow);
  EXPECT_EQ(failed, 0);
}
}  // namespace
