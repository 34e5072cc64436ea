// Micro-benchmarks of the row loop's kernels, each on the rows of the bench tables: the scan
// for a line end and the line index of a block at each level, the TAB split, the number fast paths
// beside the general parse, the writing of totals, the key compare, the writing of a group line and
// the adding up of a part of a group apart. A change to one of them shows here without a whole run.
//
//   build/bench/kernels [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "columns/column_table.hpp"
#include "summation/group_keys.hpp"
#include "summation/group_writer.hpp"
#include "summation/totals.hpp"
#include "support/memory_io.hpp"
#include "textio/byte_buffer.hpp"
#include "textio/fields.hpp"
#include "textio/find_byte.hpp"
#include "textio/line_end.hpp"
#include "textio/line_index.hpp"
#include "textio/line_reader.hpp"
#include "textio/number_format.hpp"
#include "textio/numbers.hpp"
#include "textio/simd_level.hpp"
#include "textio/text_writer.hpp"

namespace {
// A row of the narrow table (shop, item, quantity, amount, note) and one as wide as the wide
// table's, with its line end.
const std::string k_narrow = "S00012\tI0001234\t11\t4324.62\tnote text\r\n";
const std::string k_wide = [] {
  std::string row = "S00012\tI0001234\t11\t4324.62\t17\t902.5\t3";
  while (row.size() < 610) row += "\ttext";
  return row + "\r\n";
}();

// Whether this processor runs LEVEL; STATE is skipped, and says why, where it does not.
bool level_runs(benchmark::State& state, SimdLevel level) {
  if (choose_simd(nullptr, cpu_features()) >= level) return true;
  state.SkipWithError("the processor lacks this level");
  return false;
}

// The search for a line end past a row's fields, as a wide row needs, by the code of LEVEL
// (memchr at a level with no long-span search of its own).
void line_end(benchmark::State& state, const std::string& row, SimdLevel level) {
  if (!level_runs(state, level)) return;
  const char* p = row.data();
  const char* end = p + row.size();
  for (auto _ : state) {
    switch (level) {
#if defined(RUVENKAL_AVX2)
      case SimdLevel::avx2:
        benchmark::DoNotOptimize(find_line_end<SimdLevel::avx2>(p, end));
        break;
#endif
      default:
        benchmark::DoNotOptimize(find_line_end<SimdLevel::portable>(p, end));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * row.size()));
}
BENCHMARK_CAPTURE(line_end, narrow_memchr, k_narrow, SimdLevel::portable);
BENCHMARK_CAPTURE(line_end, wide_memchr, k_wide, SimdLevel::portable);
#if defined(RUVENKAL_AVX2)
BENCHMARK_CAPTURE(line_end, narrow_avx2, k_narrow, SimdLevel::avx2);
BENCHMARK_CAPTURE(line_end, wide_avx2, k_wide, SimdLevel::avx2);
#endif

// A block of rows indexed for the walk, by the code of LEVEL: every TAB and line end of narrow
// rows, or the try that gives up on rows too long for an index.
void line_index(benchmark::State& state, const std::string& row, SimdLevel level) {
  if (!level_runs(state, level)) return;
  std::string block;
  while (block.size() + row.size() <= LineIndex::k_block) block += row;
  const std::size_t size = block.size();
  block += std::string(64, 'x');  // read past the block, never trusted
  static LineIndex index;
  for (auto _ : state) {
    switch (level) {
#if defined(RUVENKAL_AVX2)
      case SimdLevel::avx2:
        index_lines<SimdLevel::avx2>(block.data(), size, index);
        break;
#endif
#if defined(RUVENKAL_SSE2)
      case SimdLevel::sse2:
        index_lines<SimdLevel::sse2>(block.data(), size, index);
        break;
#endif
      default:
        index_lines<SimdLevel::portable>(block.data(), size, index);
    }
    benchmark::DoNotOptimize(index.lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK_CAPTURE(line_index, narrow_portable, k_narrow, SimdLevel::portable);
BENCHMARK_CAPTURE(line_index, wide_portable, k_wide, SimdLevel::portable);
#if defined(RUVENKAL_SSE2)
BENCHMARK_CAPTURE(line_index, narrow_sse2, k_narrow, SimdLevel::sse2);
BENCHMARK_CAPTURE(line_index, wide_sse2, k_wide, SimdLevel::sse2);
#endif
#if defined(RUVENKAL_AVX2)
BENCHMARK_CAPTURE(line_index, narrow_avx2, k_narrow, SimdLevel::avx2);
BENCHMARK_CAPTURE(line_index, wide_avx2, k_wide, SimdLevel::avx2);
#endif

// Rows read from memory and split as far as LIMIT, as the row loop does: the line end, then the
// fields wanted.
void scan_rows(benchmark::State& state, const std::string& row, std::size_t limit) {
  std::string table;
  while (table.size() < (std::size_t{1} << 20)) table += row;
  for (auto _ : state) {
    MemorySource source(table);
    LineReader reader(source);
    FieldList fields;
    std::string_view line;
    std::int64_t rows = 0;
    for (; reader.read_line<k_simd_default>(line) == 1; ++rows)
      fields.split<k_simd_default>(line, limit);
    benchmark::DoNotOptimize(rows);
    state.SetItemsProcessed(state.items_processed() + rows);
  }
}
BENCHMARK_CAPTURE(scan_rows, narrow_four_fields, k_narrow, 4);
BENCHMARK_CAPTURE(scan_rows, wide_four_fields, k_wide, 4);

void split(benchmark::State& state, const std::string& row, std::size_t limit) {
  FieldList fields;
  std::string_view line(row.data(), row.size() - 2);
  for (auto _ : state) {
    fields.split<k_simd_default>(line, limit);
    benchmark::DoNotOptimize(fields.size());
  }
}
BENCHMARK_CAPTURE(split, narrow_four_fields, k_narrow, 4);
BENCHMARK_CAPTURE(split, wide_seven_fields, k_wide, 7);

template <typename Parse>
void number(benchmark::State& state, std::string_view cell, Parse parse, SimdLevel level) {
  if (!level_runs(state, level)) return;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cell);
    benchmark::DoNotOptimize(parse(cell));
  }
}
// A cell as the row loop reads it, with the code of LEVEL: in a row held with room after it.
template <SimdLevel level_>
struct HeldCell {
  static constexpr SimdLevel level = level_;
  std::string_view cell;
  std::string_view field_text(std::size_t) const { return cell; }
};
template <SimdLevel level>
auto fast_long = [](std::string_view cell) {
  std::int64_t value = 0;
  return field_long(HeldCell<level>{cell}, 1, value) == 0 ? value : -1;
};
template <SimdLevel level>
auto fast_double = [](std::string_view cell) {
  double value = 0;
  return field_double(HeldCell<level>{cell}, 1, value) == 0 ? value : -1;
};
// The general reading, of any text.
auto general_long = [](std::string_view cell) {
  std::int64_t value = 0;
  return parse_long(cell, value) == 0 ? value : -1;
};
auto general_double = [](std::string_view cell) {
  double value = 0;
  return parse_double(cell, value) == 0 ? value : -1;
};
const std::string k_cells = "11\t4324.62\tnote text\r\n";
const std::string k_wide_cells = "271212801033180\t9264555499867.27\tnote text\r\n";
const std::string_view k_short_long(k_cells.data(), 2), k_short_real(k_cells.data() + 3, 7);
const std::string_view k_wide_long(k_wide_cells.data(), 15),
    k_wide_real(k_wide_cells.data() + 16, 16);
BENCHMARK_CAPTURE(number, integer_short, k_short_long, fast_long<SimdLevel::portable>,
                  SimdLevel::portable);
BENCHMARK_CAPTURE(number, integer_wide, k_wide_long, fast_long<SimdLevel::portable>,
                  SimdLevel::portable);
BENCHMARK_CAPTURE(number, decimal_short, k_short_real, fast_double<SimdLevel::portable>,
                  SimdLevel::portable);
BENCHMARK_CAPTURE(number, decimal_wide, k_wide_real, fast_double<SimdLevel::portable>,
                  SimdLevel::portable);
#if defined(RUVENKAL_AVX2)
// The wide cells in one vector.
BENCHMARK_CAPTURE(number, integer_wide_avx2, k_wide_long, fast_long<SimdLevel::avx2>,
                  SimdLevel::avx2);
BENCHMARK_CAPTURE(number, decimal_wide_avx2, k_wide_real, fast_double<SimdLevel::avx2>,
                  SimdLevel::avx2);
#endif
BENCHMARK_CAPTURE(number, integer_general_long, std::string_view("271212801033180"), general_long,
                  SimdLevel::portable);
BENCHMARK_CAPTURE(number, integer_general, std::string_view("11"), general_long,
                  SimdLevel::portable);
BENCHMARK_CAPTURE(number, decimal_general_long, std::string_view("9264555499867.27"),
                  general_double, SimdLevel::portable);
BENCHMARK_CAPTURE(number, decimal_general, std::string_view("4324.62"), general_double,
                  SimdLevel::portable);
BENCHMARK_CAPTURE(number, decimal_general_18_digits, std::string_view("8445853463659930.46"),
                  general_double, SimdLevel::portable);
BENCHMARK_CAPTURE(number, decimal_with_exponent, std::string_view("4.32462e3"), general_double,
                  SimdLevel::portable);

// Totals as a group line writes them: short and long integers, reals of the narrow table and
// of the long one (past 9e12, where the general formatter once took over).
template <typename Total, typename Format>
void format(benchmark::State& state, Total value, Format write) {
  char out[k_number_room];
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(write(out, value));
  }
}
BENCHMARK_CAPTURE(format, integer_short, std::int64_t{38}, format_long);
BENCHMARK_CAPTURE(format, integer_long, std::int64_t{271212801033180}, format_long);
BENCHMARK_CAPTURE(format, real_amount, 12973.86, format_double);
BENCHMARK_CAPTURE(format, real_long, 27264555499867.27, format_double);

ColumnTable narrow_table() {
  ColumnTable table;
  table.key_columns[table.key_count++] = 1;
  table.key_columns[table.key_count++] = 2;
  table.sum_items[table.sum_count].column = 3;
  table.sum_items[table.sum_count++].kind = SumKind::integer;
  table.sum_items[table.sum_count].column = 4;
  table.sum_items[table.sum_count++].kind = SumKind::real;
  return table;
}

void key_compare(benchmark::State& state) {
  const ColumnTable table = narrow_table();
  FieldList group, row;
  const std::string other = k_narrow;
  group.split<k_simd_default>(std::string_view(k_narrow.data(), k_narrow.size() - 2), 4);
  row.split<k_simd_default>(std::string_view(other.data(), other.size() - 2), 4);
  const KeyPlan keys(table);
  for (auto _ : state) benchmark::DoNotOptimize(same_key(row, group, keys));
}
BENCHMARK(key_compare);

// Takes what is written and drops it.
class NullSink : public ByteSink {
 public:
  bool write(const char*, std::size_t) override { return true; }
};

void group_line(benchmark::State& state) {
  const ColumnTable table = narrow_table();
  const TotalCells cells(table);
  const Totals totals{{30, 0}, {-0.0, 123.25}};
  ByteBuffer held(k_narrow.size());  // where the program holds a group's row
  std::memcpy(held.data(), k_narrow.data(), k_narrow.size());
  const std::string_view line(held.data(), k_narrow.size() - 2);
  FieldList fields;
  fields.split<k_simd_default>(line, 4);
  NullSink sink;
  TextWriter out(sink);
  const SumColumns sums(table);
  for (auto _ : state) write_group_row(line, fields, sums, cells, totals, out);
}
BENCHMARK(group_line);

// A part of one group added up apart, row by row, and then added to the group's totals: what
// the threads do with a group across many ranges.
void partial_totals(benchmark::State& state) {
  const ColumnTable table = narrow_table();
  const SumColumns sums(table);
  ByteBuffer held(k_narrow.size());
  std::memcpy(held.data(), k_narrow.data(), k_narrow.size());
  FieldList row;
  row.split<k_simd_default>(std::string_view(held.data(), k_narrow.size() - 2), 4);
  constexpr int k_rows = 1000;
  PartialTotals part;
  for (auto _ : state) {
    clear(part);
    int failed;
    for (int i = 0; i < k_rows; ++i) add_row(row, sums, part, failed);
    Totals totals;
    open_totals(totals);
    benchmark::DoNotOptimize(join(part, sums, totals));
  }
  state.SetItemsProcessed(state.iterations() * k_rows);
}
BENCHMARK(partial_totals);
}  // namespace

BENCHMARK_MAIN();
