/*
 * Sums rows from the middle of a group before the total they follow is known, then joins them to
 * it. Integers are kept as a sum with its extremes, reals as single values to be replayed.
 */
#include "summation/partial_totals.hpp"

#include <algorithm>
#include <cstring>

#include "codes.hpp"
#include "textio/numbers.hpp"

bool add_partial_row(const FieldList& row, const SumColumns& sums, PartialTotals& part,
                     std::vector<double>& reals) {
  for (int i = 0; i < sums.count; ++i) {
    if (sums.kinds[i] == 'l') {
      std::int64_t value = 0;
      if (field_long(row, sums.columns[i], value) != code::ok ||
          add_long(part.sums[i], value) != code::ok) {
        // Items before this one are already in PART and REALS, though PART.rows leaves the row
        // out.
        return false;
      }
      part.least[i] = std::min(part.least[i], part.sums[i]);
      part.most[i] = std::max(part.most[i], part.sums[i]);
    } else {
      double value = 0;
      if (field_double(row, sums.columns[i], value) != code::ok) return false;
      reals.push_back(value);
    }
  }
  ++part.rows;
  return true;
}

bool add_partial(const PartialTotals& part, const SumColumns& sums, const char* reals,
                 Totals& totals) {
  Totals sum = totals;
  for (int i = 0; i < sums.count; ++i) {
    if (sums.kinds[i] != 'l' || part.rows == 0) continue;
    // Every running total on the way lies between these two; the last one is the sum.
    std::int64_t low, high;
    // With a total 5 below the maximum, rows of 10 and -10 sum to 0, but most is 10, so this
    // refuses them.
    if (__builtin_add_overflow(totals.longs[i], part.least[i], &low) ||
        __builtin_add_overflow(totals.longs[i], part.most[i], &high)) {
      return false;
    }
    sum.longs[i] += part.sums[i];
  }
  for (std::size_t row = 0; row < part.rows; ++row) {
    for (int i = 0; i < sums.count; ++i) {
      if (sums.kinds[i] != 'd') continue;
      double value;
      // REALS is a byte pointer that need not be aligned for a double, hence the copy.
      std::memcpy(&value, reals, sizeof value);
      reals += sizeof value;
      if (add_double(sum.doubles[i], value) != code::ok) return false;
    }
  }
  totals = sum;
  return true;
}
