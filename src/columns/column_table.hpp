#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// One total item: a column summed over each group, as integer ('l') or real number ('d').
struct SumItem {
  int column = 0;  // 1-based field number
  char kind = 'l';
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
