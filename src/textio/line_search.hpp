#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/byte_io.hpp"
#include "textio/byte_buffer.hpp"

// Finding rows anywhere in a file, under the text-mode rules of the line reader, without
// reading it from the start: what a range of the file needs to know where its work begins.
// Offsets are the file's own, CRs and line ends counted as they stand there.

// A place found, when there is one.
struct Found {
  enum Kind { at, none, input_end, read_error, too_far } kind;
  std::uint64_t offset = 0;
};

// The first line that begins in [FROM, TO), FROM past the file's first byte: the byte after
// the first LF in [FROM - 1, TO - 1). Input_end when a 0x1A before it ends the input. BUF holds
// the reads.
Found first_line(RandomSource& source, std::uint64_t from, std::uint64_t to, ByteBuffer& buf);

// The start of the last row before the line at LINE (past DATA_START) that is not blank: a
// line of CRs only is blank, as the line reader gives it. None when every line from
// DATA_START up to LINE is blank; input_end when a 0x1A stands between that row and LINE;
// too_far when that row is longer than LONGEST. It reads backwards a block at a time, so a
// long run of blank lines before LINE is looked through once.
Found previous_row(RandomSource& source, std::uint64_t data_start, std::uint64_t line,
                   ByteBuffer& buf, std::uint64_t longest = UINT64_MAX);

// The number of the line that begins at OFFSET: one more than the LFs before it. Lines past a
// read failure are not counted. It needs no memory of the heap, so that a message can say
// where a run failed even when memory is short.
std::int64_t line_at(RandomSource& source, std::uint64_t offset);

// Reads the rows of a file forward from an offset, one at a time, keeping of each only its
// first fields, CRs dropped: a row of any length costs a block-sized buffer.
class RowScanner {
 public:
  explicit RowScanner(RandomSource& source) : source_(source) {}

  // Goes to OFFSET, the start of a line.
  void seek(std::uint64_t offset);

  // Reads the row that begins where the scanner stands. Sets START to where it begins, HEAD to
  // its bytes up to and including the TAB that ends its field LIMIT (the whole row, less its
  // line end, when it has fewer fields), CRs dropped, and BLANK to whether it holds nothing but
  // CRs. Returns 1 for a row, 0 at the end of the input (the file's end or a 0x1A), -1 when
  // reading failed. HEAD splits as the row itself would, as far as field LIMIT.
  //
  // Rows that begin at STOP or later are of no interest: once HEAD and BLANK are known of a
  // row that reaches STOP, the rest of it is not read, and the next call returns 0.
  int next(std::size_t limit, std::uint64_t& start, std::string& head, bool& blank,
           std::uint64_t stop = UINT64_MAX);

 private:
  int refill();  // 1 with bytes to look at, 0 at the end, -1 on a failure

  RandomSource& source_;
  ByteBuffer buf_;
  std::uint64_t base_ = 0;  // where in the file the buffer's first byte stands
  std::size_t pos_ = 0, end_ = 0;
  // The last read's size, 0 after a seek: the first reads are small, since the rows wanted are
  // often a few, and grow from there.
  std::size_t block_ = 0;
  bool at_end_ = false;
  bool past_ = false;  // the row read last reached the stop given
};
