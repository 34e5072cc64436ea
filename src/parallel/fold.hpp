#pragma once

#include <cstddef>
#include <cstdint>

#include "parallel/range_value.hpp"
#include "summation/summarize.hpp"
#include "textio/line_reader.hpp"
#include "textio/text_writer.hpp"

// The writer's side of a run: the range values joined in file order into the output, exactly
// as one thread reading every row would write it. It holds the group open at the end of what
// is joined so far, where the next line begins and how many lines come before it. Where a
// value cannot be joined, it reads the range's rows itself, with its own reader: the one
// fallback, which is also the whole of a run on one thread.
class Fold {
 public:
  // Output to OUT; rows read by READER, which stands at the first data row, where LINES lines
  // (the title row) come before.
  Fold(LineReader& reader, const RowPlan& plan, TextWriter& out, std::int64_t lines = 1);

  // Joins VALUE, that of the range whose lines begin before TO (null: none was computed). A
  // range that the lines joined so far reach past is done already: its value is not looked
  // at, and may be anything. A value that failed or stopped, or that does not begin where the lines
  // joined so far end (the file changed under the run), is not used: the range's rows are read here
  // instead, as are those of a value whose first totals cannot be joined to the group open (an
  // overflow on the way). Returns as read_to() does.
  int join(RangeValue* value, std::uint64_t to);

  // Reads the lines from where the lines joined so far end, up to the first that begins at TO
  // or later, into the output. Returns as condense_rows() does, code::out_of_memory also for
  // memory that runs out on the way: start_over() may then help.
  int read_to(std::uint64_t to);

  // Goes back to where the group open began, or the next one will, and forgets the group: its
  // rows are to be read again, once more memory may be had, with no more memory held than a
  // reader that began there would hold. Returns code::ok, or code::input_read when the input
  // cannot go back.
  int start_over();

  // Writes the group open, if any: the input has ended.
  void finish();

  bool ended() const { return ended_; }           // the input has ended
  std::uint64_t position() const { return at_; }  // where the lines joined so far end
  std::int64_t lines() const { return lines_; }   // how many lines come before it
  std::size_t read() const { return read_; }      // the values it did not use
  const SumFault& fault() const { return fault_; }

 private:
  // Reads the range whose lines begin before TO itself, its value unused.
  int read_instead(std::uint64_t to);
  // Holds GROUP, a range's, open as the group the lines joined so far end in.
  void take_over(OpenGroup& group);

  LineReader& reader_;
  const RowPlan& plan_;
  TextWriter& out_;
  OpenGroup group_;
  std::uint64_t at_;    // where the next line begins
  std::int64_t lines_;  // how many lines come before it
  bool ended_ = false;
  std::size_t read_ = 0;
  SumFault fault_;
};
