#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/byte_io.hpp"
#include "summation/summarize.hpp"
#include "summation/totals.hpp"
#include "textio/line_reader.hpp"
#include "textio/text_writer.hpp"

// What the lines of one range of the file give, computed with no knowledge of any other range.
// A line belongs to the range that holds its first byte. Lines are counted from the range's
// start; OpenGroup::line too.
struct RangeValue {
  // Anything but code::ok: the value is of no use, and the range's rows are for the thread
  // that holds the groups before it to read. Among such: code::out_of_memory, also for a row
  // longer than a helper may hold or output beyond the range's share of memory.
  int code = code::ok;
  bool has_lines = false;   // a line begins in the range; if not, nothing below counts
  std::uint64_t first = 0;  // where its first line begins
  std::uint64_t end = 0;    // where the line after its last begins, or where the input ended
  bool ended = false;       // the input ended in its lines
  std::int64_t lines = 0;   // its lines, blank ones too
  // Its first row that is not blank, when it has one, open as a group with no totals.
  OpenGroup head;
  // The totals of that row and of those after it with the same keys, up to the first that
  // has other keys, if any: that row's group, and its own totals, begin here (changed).
  PartialTotals head_part;
  bool changed = false;
  std::string output;  // the lines of the groups after the head's that end in the range
  OpenGroup last;      // when changed, the group open at the range's end
  // The bytes of output and of real values its lines gave, those its share refused too: what
  // ranges of its rows hold.
  std::uint64_t held = 0;
};

// A helper's means to compute range values, kept from one range to the next so that its
// buffers are made once. Its reader and writer change with every row: it has cache lines of
// its own.
class alignas(k_cache_line) RangeWorker {
 public:
  // A worker for the rows of SOURCE under PLAN, whose line buffer may hold LONGEST bytes at
  // most, and whose value may hold SHARE bytes of output and of real values.
  RangeWorker(RandomSource& source, const RowPlan& plan, std::size_t longest, std::size_t share);

  // Computes the value of the range [FROM, TO) into VALUE, reusing its storage. FROM is where
  // the data rows begin when FIRST, else a later byte. Never throws.
  void compute(std::uint64_t from, std::uint64_t to, bool first, RangeValue& value);

 private:
  // The file from an offset on, as a range's reader reads it: up to the range's end, then a
  // little past it, then in whole blocks again. A range's last line mostly ends a few bytes
  // past the range: a whole block read there would mostly be read again by the range after.
  class Source : public SourceFrom {
   public:
    using SourceFrom::SourceFrom;
    void end_at(std::uint64_t end) { end_ = end; }
    long read(char* buf, std::size_t size) override;

   private:
    std::uint64_t end_ = UINT64_MAX;
  };
  // A range's output, kept in its value up to the worker's share; a write past that, or one
  // the memory cannot be had for, is refused.
  class Sink : public ByteSink {
   public:
    bool write(const char* data, std::size_t size) override;
    std::string* bytes = nullptr;
    std::size_t room = 0;
  };

  int compute_lines(std::uint64_t from, std::uint64_t to, bool first, RangeValue& value,
                    RowsRead& read);
  int read_head(std::uint64_t to, RangeValue& value, RowsRead& read);

  const RowPlan& plan_;
  const std::size_t share_;
  Source source_;
  LineReader reader_;
  Sink sink_;
  TextWriter writer_;
  FieldList row_;
};
