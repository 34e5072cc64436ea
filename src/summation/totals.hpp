#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codes.hpp"
#include "columns/column_table.hpp"
#include "textio/fields.hpp"
#include "textio/number_format.hpp"
#include "textio/numbers.hpp"

// The totals of a group: what the user asked for (SumColumns, made once before the run and
// shared read-only) apart from what the rows add up to (Totals, PartialTotals).

// The total items as the row loop reads them, in command-line order: each one's column and
// kind (held here, apart from the titles, for the threads to read side by side). The row loop
// tells the kinds apart with one test, integer or not (each_value(), format_total()): a
// switch over them there cost every total cell (ten totals 1,429 -> 1,464 instructions a
// row). The constructor's switch over every kind is where a new one is found missing.
struct SumColumns {
  explicit SumColumns(const ColumnTable& table);
  std::array<std::size_t, k_max_sums> columns{};
  std::array<SumKind, k_max_sums> kinds{};
  int count = 0;
};

// The running totals of one group, by index in sum_items: each item reads the one of its kind.
// Zeroed when made: those of the items a count leaves alone (see open_totals()) hold a value
// too, when a group is copied whole.
struct Totals {
  std::array<std::int64_t, k_max_sums> longs{};
  std::array<double, k_max_sums> doubles{};
};

// Sets the totals to their starting value, which adding leaves as it is: 0, and -0.0 for a
// real total, since -0.0 + x is x for every x (a lone -0 still prints as -0.000000). COUNT,
// when not 0, is the number of items, known to the compiler: only theirs are set (a group
// opens every few rows, and the stores of every item cost narrow tables 3-5 instructions a
// row). Else every item, whatever the count: a few stores of known size, where a loop to the
// count becomes calls of memset.
template <int count = 0>
inline void open_totals(Totals& totals) {
  if constexpr (count > 0) {
    for (std::size_t i = 0; i < count; ++i) {
      totals.longs[i] = 0;
      totals.doubles[i] = -0.0;
    }
  } else {
    totals.longs.fill(0);
    totals.doubles.fill(-0.0);
  }
}

// Reads the total cells of ROW (split at least as far as its widest total column; a FieldList
// or a row with the same field_text()) in item order, handing each to ON_LONG(item, value) or
// ON_DOUBLE(item, value), which return a result code. Returns the first failure, reading or
// adding, with FAILED set to its item.
// COUNT, when not 0, is SUMS.count, known to the compiler: the loop is then unrolled.
template <int count = 0, class Row, class OnLong, class OnDouble>
inline int each_value(const Row& row, const SumColumns& sums, int& failed, OnLong on_long,
                      OnDouble on_double) {
#pragma GCC unroll 4
  for (int i = 0; i < (count > 0 ? count : sums.count); ++i) {
    int result;
    // One test, integer or not: see SumColumns.
    if (sums.kinds[i] == SumKind::integer) {
      std::int64_t value = 0;
      result = field_long(row, sums.columns[i], value);
      if (result == code::ok) result = on_long(i, value);
    } else {
      double value = 0;
      result = field_double(row, sums.columns[i], value);
      if (result == code::ok) result = on_double(i, value);
    }
    if (result != code::ok) {
      failed = i;
      return result;
    }
  }
  return code::ok;
}

// Adds the total cells of ROW (a FieldList, or a row with the same field_text()) to TOTALS.
// Returns code::ok, or code::not_number or code::overflow with FAILED set to the item at
// fault; the items before it have been added.
template <int count = 0, class Row>
inline int add_row(const Row& row, const SumColumns& sums, Totals& totals, int& failed) {
  return each_value<count>(
      row, sums, failed,
      [&](int i, std::int64_t value) { return add_long(totals.longs[i], value); },
      [&](int i, double value) { return add_double(totals.doubles[i], value); });
}

// Writes the total of item I as its kind prints it at OUT, which has room for k_number_room
// bytes, and returns the end.
inline char* format_total(const SumColumns& sums, const Totals& totals, int i, char* out) {
  const auto item = static_cast<std::size_t>(i);
  return sums.kinds[item] == SumKind::integer ? format_long(out, totals.longs[item])
                                              : format_double(out, totals.doubles[item]);
}

// The totals of rows at the start of a range, added up before the group they belong to is
// known: the group may have begun in an earlier range, with totals of its own. Joining them to
// those must give what adding the rows one at a time would, byte for byte: an integer total
// fails at the first row where it would leave the 64-bit range, and real totals round at
// every addition, so the reals are kept as read, to be added in order.
struct PartialTotals {
  // Each integer item's sum over the rows, and the least and the greatest of its sums after
  // each row: whether any running total on the way leaves the range is known from those two.
  std::array<std::int64_t, k_max_sums> sums{}, least{}, most{};
  std::vector<double> reals;  // one per real item per row, in file order
  std::size_t rows = 0;
};

// Starts PART over, keeping its storage.
void clear(PartialTotals& part);

// Adds the total cells of ROW (a FieldList, or a row with the same field_text()) to PART.
// Returns code::ok, or code::not_number or code::overflow (an integer sum of these rows alone
// leaves the range) with FAILED set to the item, PART then of no further use: such rows are
// for the thread that holds their group to add, which knows whether they fail. Throws
// std::bad_alloc when the reals cannot be stored.
template <int count = 0, class Row>
inline int add_row(const Row& row, const SumColumns& sums, PartialTotals& part, int& failed) {
  int result = each_value<count>(
      row, sums, failed,
      [&](int i, std::int64_t value) {
        if (add_long(part.sums[i], value) != code::ok) return code::overflow;
        part.least[i] = std::min(part.least[i], part.sums[i]);
        part.most[i] = std::max(part.most[i], part.sums[i]);
        return code::ok;
      },
      [&](int, double value) {
        part.reals.push_back(value);
        return code::ok;
      });
  if (result == code::ok) ++part.rows;
  return result;
}

// Adds PART's rows to TOTALS as adding them one at a time would: the integer sums at once, the
// reals in their order. False, TOTALS as they were, when one of those additions would fail.
bool join(const PartialTotals& part, const SumColumns& sums, Totals& totals);
