#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "parallel/parallel_plan.hpp"
#include "platform/byte_io.hpp"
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

// The names the threads of a run go by (see platform::name_thread).
inline constexpr const char* k_writer_thread = "ruvenkal-writer";
inline constexpr const char* k_helper_thread = "ruvenkal-helper";

// The whole output of a table whose title row READER has just read: TITLE_ROW and its line
// end, then every group line (see condense_rows), all flushed to OUT's sink. With SHARED
// (which may be null), the data rows are cut into ranges, each a value computed on a helper
// thread, joined in file order by the writer, a thread of its own where one can be had (see
// Fold): the same bytes, fault and line as on one thread. Where memory runs short with
// threads, the rest is read again on this thread alone, the threads' memory given back. With
// SHARED, READER reads by offset through SHARED's source while the call lasts, in its own
// buffer, and from its own source again after it. Returns as condense_rows does, with FAULT;
// sets READ_HERE, when given, to the ranges the writer, or this thread, read itself, the
// values unused.
int condense_table(LineReader& reader, std::string_view title_row, const RowPlan& plan,
                   TextWriter& out, const SharedInput* shared, SumFault& fault,
                   std::size_t* read_here = nullptr);
