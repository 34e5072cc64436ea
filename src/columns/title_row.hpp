#pragma once

#include "textio/line_reader.hpp"

// Reads the first line of the input into TITLE_ROW, without its line end. Returns code::ok,
// code::title_row when there is no first line or it is empty, or code::input_read.
int read_title_row(LineReader& reader, KeptLine& title_row);
