#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/byte_io.hpp"
#include "textio/byte_buffer.hpp"
#include "textio/find_byte.hpp"
#include "textio/line_end.hpp"
#include "textio/line_index.hpp"
#include "textio/simd_level.hpp"

// The byte that ends a text-mode input wherever it stands (Ctrl-Z).
constexpr char k_end_of_text = '\x1a';

// A line kept past the reader's next calls: its text, in storage of its own.
struct KeptLine {
  ByteBuffer storage;
  std::string_view text;
};

// Reads a table one line at a time under the text-mode rules: every CR byte is dropped
// wherever it stands, and the first 0x1A byte ends the input. Lines may be of any length; the
// buffer grows to the longest line and is then reused.
class LineReader {
 public:
  // BLOCK is the size of the reads and the buffer's first size. START is where in its file
  // SOURCE begins, for position().
  explicit LineReader(ByteSource& source, std::size_t block = std::size_t{1} << 20,
                      std::uint64_t start = 0);

  // Lets the buffer grow to MOST bytes and no further: a longer line is then
  // code::out_of_memory, as it would be if the memory ran out.
  void limit(std::size_t most) { most_ = most; }

  // Starts over at OFFSET of the source, keeping the buffer; false when the source cannot go
  // there.
  bool seek(std::uint64_t offset) {
    if (!source_->seek(offset)) return false;
    restart(offset);
    return true;
  }

  // As seek(), and with the buffer cut back to one block, as a new reader's: one grown for a
  // long line is given back.
  bool seek_afresh(std::uint64_t offset) {
    if (!seek(offset)) return false;
    buf_.shrink(block_);
    return true;
  }

  // Reads SOURCE from now on, which holds the same bytes at the same offsets, from where the
  // next line begins: the bytes read ahead are read again from it, into the same buffer, so
  // that a change of source costs no second buffer. False when SOURCE cannot go there.
  bool read_from(ByteSource& source) {
    const std::uint64_t at = position();
    source_ = &source;
    return seek(at);
  }
  ByteSource& source() const { return *source_; }

  // Whether the input is known to have ended: no line is left to read. A reader that has not
  // yet tried to read past its last line does not know it.
  bool ended() const { return at_end_ && begin_ == end_; }

  // Where in the file the next line begins (CRs and line ends counted as they stand there).
  std::uint64_t position() const { return base_ + begin_; }

  // Keeps LINE, the line read last, in KEPT, whatever the reader reads next.
  // LINE stays where it is, in the buffer, and is set aside only when the buffer is about to
  // move or be overwritten: a short line is then copied into KEPT's storage; a line longer
  // than a block and than the bytes read after it is not copied: KEPT takes the buffer it
  // lies in, and the reader goes on in KEPT's old storage, into which it moves those bytes. A
  // huge row is then held once. Watch KEPT.text: it moves when the line is set aside. A line
  // kept before in another KeptLine is set aside now; one kept before in KEPT is dropped.
  void keep(std::string_view line, KeptLine& kept) {
    if (kept_ != nullptr && kept_ != &kept) set_aside();
    kept.text = line;
    kept_ = &kept;
  }
  // As keep(), but set aside at once: for a line that other texts point into.
  void keep_now(std::string_view line, KeptLine& kept) {
    keep(line, kept);
    set_aside();
  }
  // Sets KEPT's line aside now, when it is still in the buffer: for a line wanted after the
  // reader has gone elsewhere. Throws std::bad_alloc when the memory for the copy cannot be
  // had: the line is then still kept where it was.
  void set_aside(const KeptLine& kept) {
    if (kept_ == &kept) set_aside();
  }
  // KEPT's line is no longer wanted: whatever is read next may overwrite it.
  void forget(const KeptLine& kept) {
    if (kept_ == &kept) kept_ = nullptr;
  }

  // Sets LINE to the next line, without its line end (LF or CR LF). LINE points into the
  // reader's buffer and lives until the next call. Returns 1 for a line, 0 at the end of the
  // input, code::input_read when reading failed, or code::out_of_memory for a line longer
  // than the limit. LEVEL is the searches' (see find_byte.hpp).
  template <SimdLevel level>
  int read_line(std::string_view& line) {
    // Most lines end in LF or CR LF and hold no other CR: one scan finds the end.
    std::size_t hit = first_end<level>();
    return take_plain(hit, line) ? 1 : read_rest<level>(line, hit);
  }

  // The bytes read and not yet delivered, for a caller that takes whole lines from them itself
  // and then pass()es them. The 64 bytes after them may be read, never trusted.
  std::string_view unread() const {
    static_assert(ByteBuffer::covers(64));
    return {buf_.data() + begin_, end_ - begin_};
  }
  // Delivers the first SIZE bytes of unread(), whole lines with their line ends, as read_line()
  // would have.
  void pass(std::size_t size) {
    begin_ = scan_ = begin_ + size;
    check_cursors();
  }

  // An index of lines for a caller that walks this reader's bytes with one (see unread()),
  // made at the first call and kept with the reader: its 64 KiB are then on no thread's
  // stack. Throws std::bad_alloc when it cannot be had.
  LineIndex& line_index() {
    if (!index_) index_ = std::make_unique<LineIndex>();
    return *index_;
  }

  // Passes over the rest of the line the reader stands in, its LF too, keeping none of it, so
  // that it stands where the next line begins: for a reader that has gone to any byte of a
  // file. Returns 1, or 0 when no such LF comes before STOP (the reader then stands at STOP or
  // past it) or before the input ends, or code::input_read.
  int skip_line(std::uint64_t stop);

 private:
  // Starts over as a new reader would at START, where the source now stands, keeping the
  // buffer.
  void restart(std::uint64_t start) {
    set_aside();
    begin_ = scan_ = lf_free_ = end_ = 0;
    base_ = start;
    at_end_ = false;
  }

  // Where the first LF or CR after the bytes already looked at stands, or end_. Once a line
  // has been long enough for the long-span search to take over, the lines after it go to that
  // search at once, until one is shorter than the short search's own reach: a table of wide
  // rows then pays nothing for their first bytes' short steps. The hint is not about how often:
  // it keeps the code the compiler makes for the index walk, inlined into the same row loop, as
  // it was without this path (the walked tables' instructions a row rose by 2-3 without it).
  template <SimdLevel level>
  std::size_t first_end() {
    const char* base = buf_.data();
    const char* from = base + scan_;
    const char* hit;
    if (long_lines_) [[unlikely]] {
      hit = find_line_end<level>(from, base + end_);
      long_lines_ = hit - from >= find_byte_detail::k_short_span;
    } else {
      hit =
          find_either<level>(from, base + end_, '\n', '\r', [this](const char* p, const char* end) {
            long_lines_ = true;
            return find_line_end<level>(p, end);
          });
    }
    return static_cast<std::size_t>(hit - base);
  }
  // Delivers the pending line when HIT, from first_end(), is its LF or the CR of its CR LF.
  bool take_plain(std::size_t hit, std::string_view& line) {
    const char* base = buf_.data();
    if (hit == end_ || (base[hit] == '\r' && (hit + 1 == end_ || base[hit + 1] != '\n'))) {
      return false;
    }
    line = {base + begin_, hit - begin_};
    begin_ = scan_ = hit + (base[hit] == '\n' ? 1 : 2);
    return true;
  }
  // read_line for the other lines: a CR inside, a line end not read yet, the last line. LEVEL
  // is that of the long searches for the rest of a line and for the 0x1A of a read.
  template <SimdLevel level>
  int read_rest(std::string_view& line, std::size_t hit);
  template <SimdLevel level>
  int refill();  // code::ok, code::input_read or code::out_of_memory
  // Moves the kept line out of the buffer, as keep() says.
  void set_aside();
  // Moves the bytes not yet delivered from FROM, where they were read, to the front of the
  // buffer, which they may already be in.
  void move_pending(const char* from);
  std::string_view drop_cr(char* begin, std::size_t size);

  // The cursors into buf_ stand in this order, which check_cursors() asserts where they move
  // by more than a line: begin_ <= scan_ <= end_ <= capacity, and lf_free_ <= end_. The bytes
  // before begin_ are delivered (a kept line may lie there); those from end_ are not read yet.
  void check_cursors() const {
    assert(begin_ <= scan_ && scan_ <= end_ && end_ <= buf_.capacity() && lf_free_ <= end_);
  }

  ByteSource* source_;
  const std::size_t block_;
  std::size_t most_ = SIZE_MAX;
  ByteBuffer buf_;
  std::size_t begin_ = 0;  // first byte not yet delivered
  std::size_t scan_ = 0;   // bytes before this one hold no LF or CR of the pending line
  // Bytes before this one hold no LF of the pending line (when it is past begin_), so that a
  // line with a CR is searched for its LF only in the bytes each refill brings.
  std::size_t lf_free_ = 0;
  std::size_t end_ = 0;       // end of the bytes read so far
  std::uint64_t base_;        // where in the file the buffer's first byte stands
  KeptLine* kept_ = nullptr;  // whose line is still in the buffer, before begin_
  bool at_end_ = false;       // the source ended, or a 0x1A cut it short
  std::unique_ptr<LineIndex> index_;
  bool long_lines_ = false;  // the lines are searched for their ends as long ones
};
