#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "columns/column_table.hpp"
#include "summation/group_writer.hpp"
#include "textio/fields.hpp"

// The totals of rows in the middle of a group, added up apart from the group's own running
// totals: what a thread gives for a part of a group that the thread holding the group has not
// reached yet. Adding them later must give what adding the rows one at a time would, byte for
// byte, or fail and leave the rows to be read again: an integer total overflows at the first
// row where it would leave the 64-bit range, and real totals round at every addition.
struct PartialTotals {
  // Each integer item's sum over the rows, and the least and the greatest of its sums after
  // each row: whether any running total on the way would overflow is known from those two.
  std::array<std::int64_t, k_max_sums> sums{}, least{}, most{};
  std::size_t rows = 0;
};

// Adds the total cells of ROW (split at least as far as its widest total column) to PART, and
// its real values, one per real item in item order, to REALS. False when a cell is not a
// number, or an integer sum of these rows alone overflows: such rows are left for the group's
// own thread to add, which says where it failed.
bool add_partial_row(const FieldList& row, const SumColumns& sums, PartialTotals& part,
                     std::vector<double>& reals);

// Adds PART's rows to TOTALS as adding them one at a time would: the integer sums at once, the
// REALS (PART.rows times the real items, as add_partial_row gave them, copied as bytes) in
// their order. False, TOTALS as they were, when one of those additions would have failed.
bool add_partial(const PartialTotals& part, const SumColumns& sums, const char* reals,
                 Totals& totals);
