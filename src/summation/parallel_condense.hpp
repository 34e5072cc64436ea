#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "columns/column_table.hpp"
#include "platform/byte_io.hpp"
#include "summation/summarize.hpp"
#include "textio/line_reader.hpp"
#include "textio/text_writer.hpp"

// How the data rows of a file are shared out among threads.
struct ParallelPlan {
  unsigned threads = 2;
  std::size_t chunk = std::size_t{1} << 20;  // bytes of the file per range
  // The longest line a helper reads: a range holding a longer one is finished by the writer's
  // thread, so that only one thread at a time holds a long row, as with one thread.
  std::size_t longest_row = std::size_t{256} << 10;
  // The most output the ranges hold at once, over all of them, waiting to be written.
  std::size_t held_output = std::size_t{16} << 20;
};

// Condenses the data rows of SOURCE, from DATA_START (just after the title row) to its end,
// into OUT with up to PLAN.threads helper threads, giving exactly the group lines, in the same
// order, that condense_rows gives on one thread.
//
// The bytes from DATA_START to SIZE are cut into ranges of PLAN.chunk bytes. A range owns the
// groups whose first row begins inside it: its work starts at the first row at or after its
// start whose keys differ from those of the row before it (blank lines skipped), and runs on
// past its end to the end of its last group, so every total is added in file order. Each
// range's work must begin where the groups before it end, so every byte is condensed once,
// even in a file changed under the run. The ranges are condensed into buffers of their own, a
// bounded number at a time, and written to OUT in file order by this thread, which finishes
// itself what a helper could not: a range with a line longer than PLAN.longest_row, one whose
// output outgrows its share of PLAN.held_output, one whose helper ran out of memory or could
// not start, a group that runs on for more than a range past its own.
//
// Such a long group this thread holds open at each range's end. A range that lies wholly
// inside it is added up by its helper apart: each integer total's sum with the least and
// greatest of its sums on the way, each real value as read. This thread adds those to the
// group's totals when that gives what adding the rows one at a time gives (no overflow on
// the way; the reals in file order), and otherwise reads the range's rows itself, so a bad
// cell or an overflow is found at the row and line where one thread finds it.
//
// A 0x1A byte ends the input at the first range that reaches it; the first failure in file
// order ends the run, and later ranges are dropped.
//
// Returns code::ok, code::input_read, code::output_write, or code::not_number or
// code::overflow with FAULT set: its item by index in sum_items, the offset where the line begins
// and the line's number (the title row is line 1). Or code::out_of_memory when even this thread's
// own work found too little memory: every thread is gone by then, with what it held, and the groups
// written end at RESUME.
int condense_in_parallel(RandomSource& source, std::uint64_t data_start, std::uint64_t size,
                         const RowPlan& rows, ByteSink& out, SumFault& fault,
                         const ParallelPlan& plan, std::uint64_t& resume);
