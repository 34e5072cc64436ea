#pragma once

#include <span>
#include <string>
#include <string_view>

#include "columns/column_table.hpp"
#include "textio/line_reader.hpp"

// The set-up of a run, the same for the program, its tests and its fuzzers: reads the title
// row from READER into TITLE_ROW, then registers each of SPECS in TABLE, in order. Stops at
// the first failure: code::title_row or code::input_read for the title row, else the code of
// the first specification that fails (see resolve_column_spec). SPECS must outlive TABLE.
int plan_columns(LineReader& reader, std::span<const std::string_view> specs,
                 std::string& title_row, ColumnTable& table);
