#include "summation/totals.hpp"

#include <algorithm>
#include <cmath>

SumColumns::SumColumns(const ColumnTable& table) : count(table.sum_count) {
  for (int i = 0; i < count; ++i) {
    columns[i] = static_cast<std::size_t>(table.sum_items[i].column);
    kinds[i] = table.sum_items[i].kind;
    // Every kind, for the compiler to name one that is missing: a new kind needs its rule in
    // each_value() and format_total(), which take all but integer as real, and in join().
    switch (kinds[i]) {
      case SumKind::integer:
      case SumKind::real:
        break;
    }
  }
}

void clear(PartialTotals& part) {
  part.sums.fill(0);
  part.least.fill(0);
  part.most.fill(0);
  part.reals.clear();
  part.rows = 0;
}

bool join(const PartialTotals& part, const SumColumns& sums, Totals& totals) {
  Totals sum = totals;
  // The reals are added after, in the order the rows hold them.
  std::array<int, k_max_sums> items;
  int count = 0;
  for (int i = 0; i < sums.count; ++i) {
    switch (sums.kinds[i]) {
      case SumKind::integer: {
        // Every running total on the way lies between these two; the last one is the sum.
        std::int64_t low, high;
        if (__builtin_add_overflow(totals.longs[i], part.least[i], &low) ||
            __builtin_add_overflow(totals.longs[i], part.most[i], &high)) {
          return false;
        }
        sum.longs[i] += part.sums[i];
        break;
      }
      case SumKind::real:
        items[count++] = i;
        break;
    }
  }
  // A running total that leaves the range of a double stays infinite from there on, whatever
  // finite values follow, so the sums at the end tell whether any did, with no test on the way.
  const double* real = part.reals.data();
  if (count == 1) {
    double total = sum.doubles[items[0]];
    for (const double* end = real + part.rows; real != end; ++real) total += *real;
    sum.doubles[items[0]] = total;
  } else {
    for (std::size_t row = 0; row < part.rows; ++row) {
      for (int j = 0; j < count; ++j) sum.doubles[items[j]] += *real++;
    }
  }
  for (int j = 0; j < count; ++j) {
    if (!std::isfinite(sum.doubles[items[j]])) return false;
  }
  totals = sum;
  return true;
}
