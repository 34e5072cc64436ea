#pragma once

#include <cstdint>
#include <string_view>

#include "platform/byte_io.hpp"
#include "summation/parallel_condense.hpp"
#include "summation/summarize.hpp"
#include "textio/line_reader.hpp"
#include "textio/text_writer.hpp"

// A regular file that threads may share: the file again, as a source they read at any place,
// its size when the run began, and how to share its rows out.
struct SharedInput {
  RandomSource& source;
  std::uint64_t size;
  ParallelPlan threads;
};

// The whole output of a table whose title row READER has just read: TITLE_ROW and its line
// end, then every group line (see condense_rows), all flushed to SINK, OUT's sink. With
// SHARED (which may be null), the data rows are condensed on its threads, straight to SINK,
// with the same bytes (see condense_in_parallel); where memory is too short for them, the
// rest by READER on this thread alone. Returns as condense_rows does.
int condense_table(LineReader& reader, std::string_view title_row, const RowPlan& plan,
                   TextWriter& out, ByteSink& sink, const SharedInput* shared, SumFault& fault);
