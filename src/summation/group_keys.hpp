#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "columns/column_table.hpp"
#include "textio/fields.hpp"
#include "textio/same_bytes.hpp"

// The compression keys of a row: what decides where a group ends. Each run of adjacent key
// columns is compared as one text, its fields with the TABs between them, which holds the
// same bytes in two rows exactly when each of its fields does.
struct KeyPlan {
  explicit KeyPlan(const ColumnTable& table);

  struct Span {
    std::size_t first, last;  // field numbers, both in the span
  };
  std::array<Span, k_max_keys> spans{};
  int span_count = 0;
  std::size_t widest = 0;  // the widest key column: rows split this far can be compared
  bool leading = false;    // the keys are the columns 1 to widest, every one of them
};

// Whether ROW and GROUP, split at least as far as KEYS.widest, hold the same key texts.
inline bool same_key(const FieldList& row, const FieldList& group, const KeyPlan& keys) {
  // A row lacking a key column has an empty text there, which no span shows: such rows are
  // compared field by field.
  const bool whole = row.size() >= keys.widest && group.size() >= keys.widest;
  for (int i = 0; i < keys.span_count; ++i) {
    const KeyPlan::Span span = keys.spans[i];
    if (whole) {
      if (!same_bytes(row.fields_text(span.first, span.last),
                      group.fields_text(span.first, span.last))) {
        return false;
      }
      continue;
    }
    for (std::size_t column = span.first; column <= span.last; ++column) {
      if (!same_bytes(row.field_text(column), group.field_text(column))) return false;
    }
  }
  return true;
}

// Keys that lead every row are told apart by their bytes alone, with no split: a row holds the
// keys of a group's row when it starts with the bytes they fill there, TABs between, and a TAB.

// Those bytes' count in FIELDS, a group's row, when KEYS are the columns 1 to KEYS.widest and
// it has them all; SIZE_MAX when its keys cannot be told so.
inline std::size_t leading_key_size(const FieldList& fields, const KeyPlan& keys) {
  return keys.leading && fields.size() >= keys.widest ? fields.fields_text(1, keys.widest).size()
                                                      : SIZE_MAX;
}

// Whether LINE holds the keys of GROUP_ROW, whose leading_key_size() is SIZE.
inline bool starts_with_keys(std::string_view line, std::string_view group_row, std::size_t size) {
  return size < line.size() && line[size] == '\t' &&
         same_bytes({line.data(), size}, {group_row.data(), size});
}
