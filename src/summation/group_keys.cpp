/*
 * Sorts the table's key columns and merges them into spans, so that same_key compares each run as
 * one text.
 */
#include "summation/group_keys.hpp"

#include <algorithm>

KeyPlan::KeyPlan(const ColumnTable& table) {
  std::array<std::size_t, k_max_keys> columns{};
  auto count = static_cast<std::size_t>(table.key_count);
  std::copy_n(table.key_columns.begin(), count, columns.begin());
  std::sort(columns.begin(), columns.begin() + count);
  // A column given twice is compared once; adjacent ones join the span before them.
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t column = columns[i];
    // Sorted columns 1, 2, 2, 5 give the spans 1-2 and 5-5.
    if (span_count > 0 && column <= spans[span_count - 1].last + 1) {
      spans[span_count - 1].last = std::max(spans[span_count - 1].last, column);
    } else {
      spans[span_count++] = {column, column};
    }
  }
  widest = count > 0 ? columns[count - 1] : 0;
  // False with no keys, or with a gap as in 1, 3.
  leading = span_count == 1 && spans[0].first == 1;
}
