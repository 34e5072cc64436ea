#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// How a total item sums its column: as integers (the letter l) or as real numbers (d). The
// letters are read once, in the column specification; what comes after tells the kinds apart
// by this (see SumColumns). The values are the letters' bytes, as the row loop's code was
// measured with: 0 and 1 cost it 6 to 22 instructions a row, 1.5% on ten totals.
enum class SumKind : char { integer = 'l', real = 'd' };

// One total item: a column summed over each group.
struct SumItem {
  int column = 0;  // 1-based field number
  SumKind kind = SumKind::integer;
  // For messages: the column's title as the title row holds it, and as the user typed it.
  std::string_view title;
  std::string_view typed_title;
};

constexpr int k_max_keys = 10;
constexpr int k_max_sums = 10;

// The compression keys and total items, in command-line order. The same column may stand
// more than once in either list, and in both.
struct ColumnTable {
  std::array<int, k_max_keys> key_columns{};
  int key_count = 0;
  std::array<SumItem, k_max_sums> sum_items{};
  int sum_count = 0;
};
