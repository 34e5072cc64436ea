#include "summation/summarize.hpp"

#include <algorithm>

#include "codes.hpp"
#include "summation/row_walk.hpp"
#include "textio/simd_level.hpp"

namespace {
// The widest column any key or total reads: rows are split no further.
std::size_t widest_column(const KeyPlan& keys, const SumColumns& sums) {
  std::size_t widest = keys.widest;
  for (int i = 0; i < sums.count; ++i) widest = std::max(widest, sums.columns[i]);
  return widest;
}
}  // namespace

RowPlan::RowPlan(const ColumnTable& table)
    : keys(table), sums(table), cells(table), widest(widest_column(keys, sums)) {}

void close_group(OpenGroup& group, const RowPlan& plan, TextWriter& out) {
  if (!group.open) return;
  write_group_row(group.row.text, group.fields, plan.sums, plan.cells, group.totals, out);
  group.open = false;
}

void move_group(OpenGroup& from, OpenGroup& to) {
  from.row.storage.swap(to.row.storage);
  std::swap(from.row.text, to.row.text);
  std::swap(from.fields, to.fields);
  to.start = from.start;
  to.line = from.line;
  to.key_size = from.key_size;
  to.totals = from.totals;
  to.open = from.open;
  from.open = false;
}

namespace {
// condense_rows, but for setting the group's row aside at the end, with the searches of LEVEL
// and COUNT totals (0: as many as the plan has; see add_row()).
template <SimdLevel level, int count = 0>
inline int condense_in_buffer(LineReader& reader, const RowPlan& plan, std::uint64_t stop,
                              OpenGroup& group, TextWriter& out, RowsRead& read) {
  FieldList row;
  auto on_row = [&](std::string_view line, std::uint64_t at) {
    if (!split_row<level>(line, plan, group, row)) {
      close_group(group, plan, out);
      if (out.failed()) return code::output_write;
      open_group(line, at, read.lines - 1, row, plan, reader, group);
    }
    return add_to(row, plan.sums, group.totals, read);
  };
  if (!walks<level>(plan)) return each_row<level>(reader, stop, group, read, on_row);
  RowWalk state{reader.line_index()};
  auto join = [&](const IndexedRow<level>& fields) {
    return add_to<count>(fields, plan.sums, group.totals, read);
  };
  auto walk = [&] {
    return walk_rows<level>(reader, plan, stop, group, &out, read, state, on_row, join);
  };
  return each_row<level>(reader, stop, group, read, on_row, walk);
}

// The row loop of each level, flattened: every call in it (split, the key compare, the number
// scans) is inlined into it, which the inliner's own budget does not always do across files.
// The AVX2 one is compiled for that target, so that its searches' AVX2 code is inlined too.
template <SimdLevel level>
[[gnu::flatten]] int condense_at(LineReader& reader, const RowPlan& plan, std::uint64_t stop,
                                 OpenGroup& group, TextWriter& out, RowsRead& read) {
  return condense_in_buffer<level>(reader, plan, stop, group, out, read);
}

#if defined(RUVENKAL_AVX2)
// COUNT, when not 0, is the number of totals, known to the compiler: the loop that adds a
// row's cells is unrolled. One and two totals, the most common, have loops of their own.
template <int count>
[[gnu::flatten, RUVENKAL_AVX2_CODE]] int condense_avx2(LineReader& reader, const RowPlan& plan,
                                                       std::uint64_t stop, OpenGroup& group,
                                                       TextWriter& out, RowsRead& read) {
  return condense_in_buffer<SimdLevel::avx2, count>(reader, plan, stop, group, out, read);
}
#endif
}  // namespace

int condense_rows(LineReader& reader, const RowPlan& plan, std::uint64_t stop, OpenGroup& group,
                  TextWriter& out, RowsRead& read) {
  // The group's first row is left in the reader's buffer while the rows are read, and set
  // aside when they stop: the caller may read elsewhere before it goes on.
  int result;
  switch (simd_level()) {
#if defined(RUVENKAL_AVX2)
    case SimdLevel::avx2:
      result = plan.sums.count == 2   ? condense_avx2<2>(reader, plan, stop, group, out, read)
               : plan.sums.count == 1 ? condense_avx2<1>(reader, plan, stop, group, out, read)
                                      : condense_avx2<0>(reader, plan, stop, group, out, read);
      break;
#endif
#if defined(RUVENKAL_SSE2)
    case SimdLevel::sse2:
      result = condense_at<SimdLevel::sse2>(reader, plan, stop, group, out, read);
      break;
#endif
    default:
      result = condense_at<SimdLevel::portable>(reader, plan, stop, group, out, read);
  }
  reader.set_aside(group.row);
  follow_row(group);
  return result;
}
