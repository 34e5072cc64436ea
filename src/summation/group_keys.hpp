#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "columns/column_table.hpp"
#include "textio/fields.hpp"
#include "textio/same_bytes.hpp"

// The compression keys of a row: what decides where a group ends.

// The widest column a key reads: rows split this far can be compared.
inline std::size_t widest_key(const ColumnTable& table) {
  int widest = 0;
  for (int i = 0; i < table.key_count; ++i) widest = std::max(widest, table.key_columns[i]);
  return static_cast<std::size_t>(widest);
}

// The texts of the compression keys of a row, in command-line order.
using KeyTexts = std::array<std::string_view, k_max_keys>;

inline void take_keys(const FieldList& row, const ColumnTable& table, KeyTexts& keys) {
  for (int i = 0; i < table.key_count; ++i) {
    keys[i] = row.field_text(static_cast<std::size_t>(table.key_columns[i]));
  }
}

inline bool same_key(const FieldList& row, const KeyTexts& group, const ColumnTable& table) {
  for (int i = 0; i < table.key_count; ++i) {
    auto column = static_cast<std::size_t>(table.key_columns[i]);
    if (!same_bytes(row.field_text(column), group[i])) return false;
  }
  return true;
}
