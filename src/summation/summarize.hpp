#pragma once

#include <cstdint>
#include <string_view>

#include "columns/column_table.hpp"
#include "textio/line_reader.hpp"
#include "textio/text_writer.hpp"

// Where a total went wrong: the item and the input line (the title row is line 1).
struct SumFault {
  const SumItem* item = nullptr;
  std::int64_t line = 0;
};

// Condenses the data rows of READER, which stands just after the title row, into OUT: first
// the title line, then one line per run of adjacent rows whose compression keys hold the same
// texts (blank lines neither start nor end a run), each the run's first row with its total
// columns replaced by the run's totals. Returns code::ok, code::input_read,
// code::output_write, or code::not_number or code::overflow with FAULT set.
int summarize_groups(LineReader& reader, std::string_view title_row, ColumnTable& table,
                     TextWriter& out, SumFault& fault);
