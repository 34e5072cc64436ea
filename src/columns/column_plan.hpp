#pragma once

#include <span>
#include <string>
#include <string_view>

#include "columns/column_table.hpp"
#include "textio/line_reader.hpp"

// The set-up of a run, the same for the program, its tests and its fuzzers: reads the title
// row from READER into TITLE_ROW, then registers each of SPECS in TABLE, in order, with the
// same one of TYPED, the specifications as the user typed them (see resolve_column_spec; an
// empty TYPED has none). Stops at the first failure: code::title_row or code::input_read for
// the title row, else the code of the first specification that fails. SPECS, TYPED and
// TITLE_ROW must outlive TABLE.
int plan_columns(LineReader& reader, std::span<const std::string_view> specs,
                 std::span<const std::string> typed, KeptLine& title_row, ColumnTable& table);
