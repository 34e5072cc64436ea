#pragma once

#include <string_view>

#include "columns/column_table.hpp"

// Registers one column specification in TABLE: a letter, k (compression key), l (integer
// total) or d (real total), in either case, followed at once by a column title among the
// fields of TITLE_ROW, matched whole and case-sensitively, the first one as it stands or
// without a UTF-8 byte order mark that may begin the row; the leftmost column of that title
// wins. Only when the title's bytes match no column is TYPED tried, with the same rules: the
// specification as the user typed it, in UTF-8, when it is not plain ASCII; it matches a title
// that reads as the same characters in CP932, the JIS and CP932 look-alikes (U+301C and U+FF5E,
// U+00A5 and 0x5C, ...) taken as one, so NEC and IBM duplicates match too. Not tried when
// TYPED is empty. SPEC, TYPED and TITLE_ROW must outlive TABLE. Returns code::ok,
// code::spec_full when either list is full (checked first), code::spec_letter, or
// code::column_missing; on failure TABLE is unchanged.
int resolve_column_spec(std::string_view spec, std::string_view typed, std::string_view title_row,
                        ColumnTable& table);
