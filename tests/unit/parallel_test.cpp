#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "columns/column_plan.hpp"
#include "parallel/condense_table.hpp"
#include "parallel/range_cuts.hpp"
#include "support/condense_memory.hpp"
#include "textio/fields.hpp"
#include "textio/line_reader.hpp"

namespace {
// A table of GROUPS groups of a few rows, with long rows (longer than a helper may read) and
// long runs of blank lines, of CR LF and of LF, among them. With ONE_KEY, every row has the
// same key: one group across every range.
std::string awkward_table(int groups, bool one_key = false) {
  std::mt19937 random(5);
  std::string table = "k\tn\tnote\r\n";
  for (int group = 0; group < groups; ++group) {
    for (int row = 0, rows = 1 + static_cast<int>(random() % 3); row < rows; ++row) {
      table += (one_key ? "7" : std::to_string(group)) + "\t";
      table += std::to_string(random() % 100) + "\t";
      table += random() % 10 == 0 ? std::string(700 + random() % 900, 'x') : "note";
      table += "\r\n";
      if (random() % 12 == 0) {
        for (int blank = 0, blanks = 50 + static_cast<int>(random() % 400); blank < blanks;
             ++blank) {
          table += blank % 2 ? "\r\n" : "\n";
        }
      }
    }
  }
  return table;
}

const std::vector<std::string> k_specs = {"kk", "ln", "dn"};

// Ranges far shorter than the rows and the blank runs, and helpers that may read only short
// lines: each range with a long row is handed back to the writer, and each range inside a
// blank run has no work. In one group across the table, the ranges inside it are added up
// apart, or handed back. The bytes are one thread's.
TEST(Parallel, LongRowsAndBlankRunsGiveOneThreadsBytes) {
  for (bool one_key : {false, true}) {
    const std::string table = awkward_table(400, one_key);
    const MemoryRun one = condense_in_memory(table, k_specs);
    ASSERT_EQ(one.result, code::ok);
    for (unsigned threads : {2u, 3u, 5u}) {
      for (std::size_t range : {std::size_t{7}, std::size_t{64}, std::size_t{1000}}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, ranges of " + std::to_string(range) +
                     (one_key ? ", one group" : ""));
        const MemoryRun many = condense_in_memory(
            table, k_specs, {.threads = threads, .range = range, .longest_row = 200});
        EXPECT_EQ(many.result, code::ok);
        EXPECT_TRUE(many.output == one.output);
        EXPECT_GT(many.read_here, 0u);  // the ranges with long rows
      }
    }
  }
}

// Ranges whose output, or whose real values of one long group, outgrow their share of memory
// are read by the writer instead: the same bytes, the memory held bounded.
TEST(Parallel, RangesBeyondTheirShareOfMemoryAreReadByTheWriter) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> specs;
  };
  std::string padded = "k\tn", long_group = "k\tx\n";
  for (int column = 3; column <= 40; ++column) padded += "\tc" + std::to_string(column);
  padded += "\n";
  for (int row = 0; row < 300; ++row) {
    padded += std::to_string(row) + "\t1\n";                // each line padded out to column 40
    long_group += "A\t" + std::to_string(row % 10) + "\n";  // 16 reals a range
  }
  const Case cases[] = {
      {"padded output", padded, {"kk", "lc40"}},
      {"the real values of one long group", long_group, {"kk", "dx"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MemoryRun one = condense_in_memory(c.input, c.specs);
    // 3 helpers and 2 more slots share 400 bytes: 80 each, ranges of 64 bytes.
    const MemoryRun many =
        condense_in_memory(c.input, c.specs, {.threads = 3, .range = 64, .held_output = 400});
    EXPECT_EQ(many.result, code::ok);
    EXPECT_TRUE(many.output == one.output);
    EXPECT_GT(many.read_here, 0u);
  }
}

// The memory runs out under a helper, or under the writer, anywhere in the table: the range is
// finished by the writer, or by one thread alone, and nothing is lost or written twice.
TEST(Parallel, OutOfMemoryOnTheWayGivesOneThreadsBytes) {
  for (bool one_key : {false, true}) {
    const std::string table = awkward_table(60, one_key);
    const MemoryRun one = condense_in_memory(table, k_specs);
    for (std::size_t at = 0; at < table.size(); at += 97) {
      const MemoryRun many =
          condense_in_memory(table, k_specs, {.threads = 3, .range = 50, .out_of_memory_at = at});
      ASSERT_EQ(many.result, code::ok)
          << "out of memory at " << at << (one_key ? ", one group" : "");
      ASSERT_TRUE(many.output == one.output) << "out of memory at " << at;
    }
  }
}

// The memory runs out under the writer's own reading of a range it reads itself, while the
// helpers hold theirs: the helpers go, and the rest is read again from where the group open
// began, on this thread. Nothing is lost or written twice, and a fault further on is reported
// on one thread's line: a group taken over from a range counts its line from that range's
// start, and the start over goes back to it.
TEST(Parallel, OutOfMemoryUnderTheWriterStartsOverFromTheOpenGroup) {
  for (bool one_key : {false, true}) {
    for (bool bad_cell : {false, true}) {
      const std::string table = awkward_table(60, one_key) +
                                (bad_cell ? "7\tx\tbad\r\n" + awkward_table(3).substr(10) : "");
      const MemoryRun one = condense_in_memory(table, k_specs);
      ASSERT_EQ(one.result, bad_cell ? code::not_number : code::ok);
      int ran_out = 0, runs = 0;
      // Past the title row's first read, of 16 bytes.
      for (std::size_t at = 64; at < table.size(); at += 89) {
        SCOPED_TRACE("out of memory at " + std::to_string(at) + (one_key ? ", one group" : "") +
                     (bad_cell ? ", a bad cell after" : ""));
        const MemoryRun many = condense_in_memory(table, k_specs,
                                                  {.block = 16,
                                                   .threads = 3,
                                                   .range = 50,
                                                   .longest_row = 200,
                                                   .main_out_of_memory_at = at});
        ASSERT_EQ(many.result, one.result);
        ASSERT_EQ(many.fault.item, one.fault.item);
        ASSERT_EQ(many.fault.line, one.fault.line);
        ASSERT_TRUE(many.output == one.output);
        ran_out += many.main_ran_out;
        ++runs;
      }
      if (MemorySource::k_knows_writer) {
        EXPECT_GT(ran_out, runs / 2) << "the writer's reads must run out of memory";
      }
    }
  }
}

// Tables whose output outgrows their rows, up to about five times (one-row groups, reals
// printed with six decimals, ten totals, lines padded out to a far total column), on 16
// threads with the program's own plan: every range is cut short enough for its value to fit
// its share, and the writer reads none of them again.
TEST(Parallel, OutputLongerThanItsRowsIsReadOnceOnManyThreads) {
  struct Case {
    const char* name;
    std::string title;
    std::vector<std::string> specs;
    std::string (*row)(int);
  };
  std::string ten_title = "k";
  std::vector<std::string> ten_specs = {"kk"};
  for (int i = 0; i < 10; ++i) {
    ten_title += "\tc" + std::to_string(i);
    ten_specs.push_back((i % 2 ? "dc" : "lc") + std::to_string(i));
  }
  std::string padded_title = "k\tn";
  for (int column = 3; column <= 40; ++column) padded_title += "\tc" + std::to_string(column);
  const Case cases[] = {
      {"groups of three",
       "k\tn\tr",
       {"kk", "ln", "dr"},
       [](int i) { return std::to_string(i / 3) + "\t7\t12.5\tsome text\n"; }},
      {"one-row groups, short reals",
       "k\tn\tr",
       {"kk", "ln", "dr"},
       [](int i) { return "R" + std::to_string(100000000 + i) + "\t7\t1.25\n"; }},
      {"one-row groups, whole reals",
       "k\tn\tr",
       {"kk", "ln", "dr"},
       [](int i) { return "R" + std::to_string(100000000 + i) + "\t7\t3\n"; }},
      {"one-row groups, ten totals", ten_title, ten_specs,
       [](int i) { return std::to_string(i) + "\t1\t2\t3\t4\t5\t6\t7\t8\t9\t1\n"; }},
      {"one-row groups padded out",
       padded_title,
       {"kk", "lc40"},
       [](int i) { return std::to_string(i) + "\t1\n"; }},
  };
  const ParallelPlan plan;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string table = c.title + "\n";
    for (int i = 0; table.size() < (std::size_t{3} << 20); ++i) table += c.row(i);
    const MemoryRun one = condense_in_memory(table, c.specs);
    ASSERT_EQ(one.result, code::ok);
    const MemoryRun many = condense_in_memory(table, c.specs,
                                              {.threads = 16,
                                               .range = plan.chunk,
                                               .longest_row = plan.longest_row,
                                               .held_output = plan.held_output});
    EXPECT_EQ(many.result, code::ok);
    EXPECT_TRUE(many.output == one.output);
    EXPECT_EQ(many.read_here, 0u);
  }
}

// Ranges are cut end to end from the data's start, the last one open to wherever the input
// ends. They start short, grow twofold a range while their rows give little, shrink at once
// to what holds three quarters of their share where the rows give more, and are never shorter
// than 16 KiB nor longer than the longest asked for.
TEST(RangeCuts, SizedByWhatTheRangesBeforeGave) {
  const std::uint64_t start = 100, share = 400000, longest = 1 << 20;
  RangeCuts cuts(start, start + (std::uint64_t{1} << 30), longest, share, 4);
  struct Step {
    std::uint64_t held_per_16k;  // what the range before gave, per 16 KiB of its rows
    std::uint64_t size;          // the size of the range cut after it
  };
  const Step steps[] = {
      {0, 16384},            // nothing learned yet
      {1638, 32768},         // a tenth of the rows: twofold
      {0, 65536},            // nothing at all: twofold still
      {3 * 16384, 100000},   // three times the rows: 3/4 of the share's worth at once
      {0, 200000},           // and grown again
      {100 * 16384, 16384},  // far more than the share: the least
      {0, 32768},           {0, 65536},   {0, 131072},  {0, 262144},
      {0, 524288},          {0, longest}, {0, longest},
  };
  std::uint64_t from = start;
  for (std::size_t index = 0; index < std::size(steps); ++index) {
    SCOPED_TRACE("range " + std::to_string(index));
    const RangeCuts::Range range = cuts.range(index);
    ASSERT_TRUE(range.exists);
    EXPECT_EQ(range.from, from);
    EXPECT_EQ(range.to - range.from, steps[index].size);
    from = range.to;
    // The next range's held bytes, as a range of 16 KiB of rows would tell them.
    if (index + 1 < std::size(steps)) cuts.learned(16384, steps[index + 1].held_per_16k);
    cuts.passed(index + 1);
  }

  // The range within which the input ends is the last, and takes what follows too.
  RangeCuts short_input(0, 50000, longest, share, 4);
  EXPECT_EQ(short_input.range(0).to, 16384u);
  short_input.learned(16384, 0);
  EXPECT_EQ(short_input.range(1).to, 49152u);
  short_input.learned(16384, 0);
  const RangeCuts::Range last = short_input.range(2);
  EXPECT_TRUE(last.exists);
  EXPECT_EQ(last.from, 49152u);
  EXPECT_EQ(last.to, UINT64_MAX);
  EXPECT_FALSE(short_input.range(3).exists);
  EXPECT_GE(short_input.most(), 4u);

  // No data rows at all: one range, open-ended.
  RangeCuts empty(700, 700, longest, share, 4);
  EXPECT_EQ(empty.range(0).from, 700u);
  EXPECT_EQ(empty.range(0).to, UINT64_MAX);
  EXPECT_FALSE(empty.range(1).exists);
}

// One group of many rows, its totals failing or turning on rows deep inside it: an integer
// total that leaves the 64-bit range a few rows after row 300 (and would come back at row 600),
// a cell that is no number, a real total that overflows, real values whose sum depends on the
// order they are added in. Ranges inside the group add their rows apart, but the result, the
// fault and its line are one thread's.
TEST(Parallel, OneGroupAcrossRangesFailsOrRoundsWhereOneThreadDoes) {
  struct Case {
    const char* name;
    std::string n300, x300, n600, x600;  // the cells of rows 300 and 600
    int result;                          // one thread's
  };
  const Case cases[] = {
      {"an integer overflow", "9223372036854774900", "0.5", "-9223372036854774900", "0.5",
       code::overflow},
      {"a cell that is no number", "12x", "0.5", "1", "0.5", code::not_number},
      {"a real overflow", "1", "1e308", "1", "1e308", code::overflow},
      {"reals whose sum depends on their order", "-3", "1e16", "-3", "-1e16", code::ok},
  };
  const std::vector<std::string> specs = {"kk", "ln", "dx"};
  for (const Case& c : cases) {
    std::string table = "k\tn\tx\n";
    for (int row = 1; row <= 600; ++row) {
      table += "A\t";
      table += row == 300   ? c.n300 + "\t" + c.x300
               : row == 600 ? c.n600 + "\t" + c.x600
                            : std::to_string(row % 7) + "\t0.3";
      table += row % 50 == 0 ? "\r\n\n" : "\n";
    }
    const MemoryRun one = condense_in_memory(table, specs);
    ASSERT_EQ(one.result, c.result) << c.name;
    for (unsigned threads : {2u, 4u}) {
      for (std::size_t range : {std::size_t{5}, std::size_t{40}, std::size_t{333}}) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads, ranges of " +
                     std::to_string(range));
        const MemoryRun many =
            condense_in_memory(table, specs, {.threads = threads, .range = range});
        EXPECT_EQ(many.result, one.result);
        EXPECT_EQ(many.fault.item, one.fault.item);
        EXPECT_EQ(many.fault.line, one.fault.line);
        EXPECT_TRUE(many.output == one.output);
      }
    }
  }
}

// A file as Windows reads it: a read at an offset leaves the position that plain reads go on
// from just past what it read, whichever thread made it.
class MovingSource : public ByteSource, public RandomSource {
 public:
  explicit MovingSource(std::string_view data) : data_(data) {}
  long read(char* buf, std::size_t size) override { return read_at(buf, size, position_); }
  bool seek(std::uint64_t offset) override {
    position_ = offset;
    return true;
  }
  long read_at(char* buf, std::size_t size, std::uint64_t offset) override {
    const std::size_t at = std::min<std::size_t>(offset, data_.size());
    const std::size_t n = std::min({size, data_.size() - at, std::size_t{7}});
    std::memcpy(buf, data_.data() + at, n);
    position_ = at + n;
    return static_cast<long>(n);
  }

 private:
  std::string_view data_;
  std::atomic<std::uint64_t> position_{0};
};

// Where the helpers' reads at an offset move the file's position, the main thread's reading
// is not led astray: its ranges (the long rows here) come out as one thread's.
TEST(Parallel, ReadsAtAnOffsetThatMoveThePositionLeadNoThreadAstray) {
  const std::string table = awkward_table(300);
  const MemoryRun one = condense_in_memory(table, k_specs);
  for (int run = 0; run < 20; ++run) {
    MovingSource source(table);
    LineReader reader(source, 16);
    const std::vector<std::string_view> spec_views(k_specs.begin(), k_specs.end());
    KeptLine title_row;
    ColumnTable columns;
    ASSERT_EQ(plan_columns(reader, spec_views, k_specs, title_row, columns), code::ok);
    MemorySink sink;
    TextWriter out(sink);
    SumFault fault;
    const SharedInput shared{source, table.size(), {3, 64, 200}};
    ASSERT_EQ(condense_table(reader, title_row.text, RowPlan(columns), out, &shared, fault),
              code::ok);
    ASSERT_TRUE(sink.bytes == one.output) << "run " << run;
  }
}

// A source whose bytes are rewritten in place, the same size, after its first READS reads.
class RewrittenSource : public RandomSource {
 public:
  RewrittenSource(std::string_view before, std::string_view after, int reads)
      : before_(before), after_(after), reads_(reads) {}
  long read_at(char* buf, std::size_t size, std::uint64_t offset) override {
    std::string_view data = reads_.fetch_sub(1) > 0 ? before_ : after_;
    if (offset >= data.size()) return 0;
    std::size_t n = std::min({size, data.size() - offset, std::size_t{5}});
    std::memcpy(buf, data.data() + offset, n);
    return static_cast<long>(n);
  }

 private:
  std::string_view before_, after_;
  std::atomic<int> reads_;
};

// The file is rewritten under the run: its rows may come out old or new, but each one is
// counted once. Every row counts 1, so the totals add up to the number of rows.
TEST(Parallel, RewrittenFileCountsEveryRowOnce) {
  std::string before = "k\tn\n", after = before;
  std::mt19937 random(9);
  const int rows = 300;
  for (int row = 0; row < rows; ++row) {
    // The same lengths and line ends, other keys: each row comes out old or new, whole.
    before += std::to_string(100 + row / 3) + "\t1\n";
    after += std::to_string(100 + random() % 5) + "\t1\n";
  }
  ASSERT_EQ(before.size(), after.size());
  ColumnTable table;
  table.key_columns[table.key_count++] = 1;
  table.sum_items[table.sum_count].column = 2;
  table.sum_items[table.sum_count++].kind = SumKind::integer;
  const RowPlan plan(table);
  for (int reads = 0; reads < 400; reads += 3) {
    RewrittenSource source(before, after, reads);
    SourceFrom bytes(source, 0);
    LineReader reader(bytes, 16);
    std::string_view title;
    ASSERT_EQ(reader.read_line<k_simd_default>(title), 1);
    MemorySink sink;
    TextWriter out(sink);
    SumFault fault;
    const SharedInput shared{source, before.size(), {3, 11}};
    ASSERT_EQ(condense_table(reader, title, plan, out, &shared, fault), code::ok);
    std::int64_t counted = 0;
    FieldList fields;
    // Past the title row, every line a group.
    for (std::size_t at = sink.bytes.find('\n') + 1, end;
         (end = sink.bytes.find('\n', at)) != std::string::npos; at = end + 1) {
      fields.split<k_simd_default>(std::string_view(sink.bytes).substr(at, end - at), 2);
      counted += std::stoll(std::string(fields.field_text(2)));
    }
    ASSERT_EQ(counted, rows) << "rewritten after " << reads << " reads";
  }
}
}  // namespace
