#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "textio/byte_io.hpp"
#include "textio/find_byte.hpp"

// Reads a table one line at a time under the text-mode rules: every CR byte is dropped
// wherever it stands, and the first 0x1A byte ends the input. Lines may be of any length; the
// buffer grows to the longest line and is then reused.
class LineReader {
 public:
  // BLOCK is the size of the reads and the buffer's first size.
  explicit LineReader(ByteSource& source, std::size_t block = std::size_t{1} << 20);

  // Sets LINE to the next line, without its line end (LF or CR LF). LINE points into the
  // reader's buffer and lives until the next call. Returns 1 for a line, 0 at the end of the
  // input, or code::input_read when reading failed.
  int read_line(std::string_view& line) {
    // Most lines end in LF or CR LF and hold no other CR: one scan finds the end.
    char* base = buf_.get();
    const char* end = base + end_;
    const char* hit = find_either(base + scan_, end, '\n', '\r');
    if (hit < end && (*hit == '\n' || (hit + 1 < end && hit[1] == '\n'))) {
      line = {base + begin_, static_cast<std::size_t>(hit - base) - begin_};
      begin_ = scan_ = static_cast<std::size_t>(hit - base) + (*hit == '\n' ? 1 : 2);
      return 1;
    }
    return read_rest(line, static_cast<std::size_t>(hit - base));
  }

 private:
  // read_line for a line whose first CR or LF, or the end of the bytes read, is at HIT.
  int read_rest(std::string_view& line, std::size_t hit);
  bool refill();  // false on a read error
  std::string_view drop_cr(char* begin, std::size_t size);

  ByteSource& source_;
  std::unique_ptr<char[]> buf_;
  std::size_t capacity_;
  std::size_t begin_ = 0;  // first byte not yet delivered
  std::size_t scan_ = 0;   // bytes before this one hold no LF of the pending line
  std::size_t end_ = 0;    // end of the bytes read so far
  bool at_end_ = false;    // the source ended, or a 0x1A cut it short
};
