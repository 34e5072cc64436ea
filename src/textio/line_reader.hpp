#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/byte_io.hpp"
#include "textio/byte_buffer.hpp"
#include "textio/fields.hpp"
#include "textio/find_byte.hpp"
#include "textio/line_end.hpp"
#include "textio/row_masks.hpp"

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

  // Starts over as a new reader would at START, where the source now stands, keeping the
  // buffer.
  void restart(std::uint64_t start) {
    set_aside();
    begin_ = scan_ = lf_free_ = end_ = 0;
    masked_ = k_unmasked;
    base_ = start;
    at_end_ = cut_ = false;
  }

  // Starts over at OFFSET of the source, keeping the buffer; false when the source cannot go
  // there.
  bool seek(std::uint64_t offset) {
    if (!source_.seek(offset)) return false;
    restart(offset);
    return true;
  }

  // Takes back LINE, the line read last, so that the next call reads it again, when the buffer
  // still holds it as it came (a line that had CRs inside has been rewritten, and is not
  // taken back). Returns whether it did.
  bool unread(std::string_view line) {
    const char* base = buf_.data();
    if (line.data() < base || line.data() > base + begin_) return false;
    const auto start = static_cast<std::size_t>(line.data() - base);
    const std::size_t ends = begin_ - start - line.size();  // the bytes of its line end
    if (start + line.size() >= begin_ || base[begin_ - 1] != '\n' ||
        (ends == 2 && base[begin_ - 2] != '\r') || ends > 2) {
      return false;
    }
    begin_ = scan_ = lf_free_ = start;
    masked_ = k_unmasked;
    return true;
  }

  // Where in the file the next line begins (CRs and line ends counted as they stand there).
  std::uint64_t position() const { return base_ + begin_; }
  // True once a 0x1A byte has been read: the input ends there, though lines before it may
  // not all have been delivered yet.
  bool cut() const { return cut_; }

  // Keeps LINE, the line read last, in KEPT, whatever the reader reads next, until forget().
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
  // KEPT's line is no longer wanted from the buffer: whatever is read next may overwrite it.
  void forget(const KeptLine& kept) {
    if (kept_ == &kept) kept_ = nullptr;
  }

  // Sets LINE to the next line, without its line end (LF or CR LF). LINE points into the
  // reader's buffer and lives until the next call. Returns 1 for a line, 0 at the end of the
  // input, code::input_read when reading failed, or code::out_of_memory for a line longer
  // than the limit.
  int read_line(std::string_view& line) {
    // Most lines end in LF or CR LF and hold no other CR: one scan finds the end.
    masked_ = k_unmasked;
    std::size_t hit = first_end();
    return take_plain(hit, line) ? 1 : read_rest(line, hit);
  }

  // read_line, and FIELDS set to the line split as FieldList::split(line, LIMIT) splits it
  // (LIMIT at least 1). A line that ends in LF or CR LF and holds no other CR, all of it in
  // the buffer, is looked at once, 64 bytes at a time, for its TABs and its end together; the
  // masks of the stretch where it ends are kept for the line after it.
  int read_row(std::string_view& line, FieldList& fields, std::size_t limit) {
    const char* base = buf_.data();
    const std::size_t begin = begin_;
    std::size_t block = masked_;  // where the stretch the masks cover begins
    RowMasks masks = masks_;
    if (begin - block >= 64) masks = masks_from(block = begin);
    fields.start(base + begin, limit);
    if (masks.ends == 0) {
      // A line that goes on past this stretch.
      bool full = false;
      do {
        if (!full) full = fields.add_tabs(masks.tabs, block - begin);
        block += 64;
        if (block >= end_) return read_split(line, fields, limit, end_);
        if (full) {
          // Nothing more to split: look for the line end alone.
          const char* end = find_line_end(base + block, base + end_);
          return read_split(line, fields, limit, static_cast<std::size_t>(end - base), true);
        }
        masks = masks_from(block);
      } while (masks.ends == 0);
      if (full) masks.tabs = 0;
    }
    const std::size_t hit = block + static_cast<std::size_t>(std::countr_zero(masks.ends));
    std::size_t next = hit + 1;
    if (base[hit] != '\n') {
      if (next == end_ || base[next] != '\n') return read_split(line, fields, limit, hit);
      ++next;
    }
    fields.add_tabs(masks.tabs & ((masks.ends & (0 - masks.ends)) - 1), block - begin);
    line = {base + begin, hit - begin};
    fields.end(line.size());
    begin_ = scan_ = next;
    // What is left of the stretch, for the next line.
    const std::size_t used = next - block;
    if (used < 64) {
      masks_.tabs = masks.tabs & (~std::uint64_t{0} << used);
      masks_.ends = masks.ends & (~std::uint64_t{0} << used);
      masked_ = block;
    } else {
      masked_ = k_unmasked;
    }
    return 1;
  }

 private:
  // Where the first LF or CR after the bytes already looked at stands, or end_.
  std::size_t first_end() const {
    const char* base = buf_.data();
    return static_cast<std::size_t>(find_either(base + scan_, base + end_, '\n', '\r') - base);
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
  // The masks of the 64 bytes at offset AT of the buffer, less those past the bytes read.
  RowMasks masks_from(std::size_t at) const {
    RowMasks masks = masks_at(buf_.data() + at);
    if (end_ - at < 64) {
      const std::uint64_t held = (std::uint64_t{1} << (end_ - at)) - 1;
      masks.tabs &= held;
      masks.ends &= held;
    }
    return masks;
  }
  // read_row for the lines it does not take itself, from HIT as first_end() gives it. FIELDS
  // already holds the first fields when SPLIT_DONE.
  int read_split(std::string_view& line, FieldList& fields, std::size_t limit, std::size_t hit,
                 bool split_done = false) {
    masked_ = k_unmasked;
    if (split_done && take_plain(hit, line)) {
      fields.end(line.size());
      return 1;
    }
    int got = read_rest(line, hit);
    if (got == 1) fields.split(line, limit);
    return got;
  }
  // read_line for the other lines: a CR inside, a line end not read yet, the last line.
  int read_rest(std::string_view& line, std::size_t hit);
  int refill();  // code::ok, code::input_read or code::out_of_memory
  // Moves the kept line out of the buffer, as keep() says.
  void set_aside();
  // Moves the bytes not yet delivered from FROM, where they were read, to the front of the
  // buffer, which they may already be in.
  void move_pending(const char* from);
  std::string_view drop_cr(char* begin, std::size_t size);

  ByteSource& source_;
  const std::size_t block_;
  std::size_t most_ = SIZE_MAX;
  ByteBuffer buf_;
  std::size_t begin_ = 0;  // first byte not yet delivered
  std::size_t scan_ = 0;   // bytes before this one hold no LF or CR of the pending line
  // Bytes before this one hold no LF of the pending line (when it is past begin_), so that a
  // line with a CR is searched for its LF only in the bytes each refill brings.
  std::size_t lf_free_ = 0;
  std::size_t end_ = 0;  // end of the bytes read so far
  std::uint64_t base_;   // where in the file the buffer's first byte stands
  // The masks of the 64 bytes from masked_, with the bits before begin_ cleared, when
  // begin_ is among them; k_unmasked, never within 64 bytes before begin_, when there are none.
  static constexpr std::size_t k_unmasked = SIZE_MAX / 2;
  std::size_t masked_ = k_unmasked;
  RowMasks masks_;
  KeptLine* kept_ = nullptr;  // whose line is still in the buffer, before begin_
  bool at_end_ = false;       // the source ended, or a 0x1A cut it short
  bool cut_ = false;          // a 0x1A did
};
