#pragma once

#include <string_view>

#include "columns/column_table.hpp"
#include "textio/fields.hpp"

// Registers one column specification in TABLE: a letter, k (compression key), l (integer
// total) or d (real total), in either case, followed at once by a column title among TITLES
// (the fields of the title row), matched whole and case-sensitively; the leftmost column of
// that title wins. SPEC must outlive TABLE. Returns code::ok, code::spec_full when either list
// is full (checked first), code::spec_letter, or code::column_missing; on failure TABLE is
// unchanged.
int resolve_column_spec(std::string_view spec, const FieldList& titles, ColumnTable& table);
