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
    drop_masks();
    begin_ = scan_ = lf_free_ = end_ = 0;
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
    return true;
  }

  // Where in the file the next line begins (CRs and line ends counted as they stand there).
  std::uint64_t position() const { return base_ + begin_; }
  // True once a 0x1A byte has been read: the input ends there, though lines before it may
  // not all have been delivered yet.
  bool hit_end_of_text() const { return cut_; }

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
    std::size_t hit = first_end();
    return take_plain(hit, line) ? 1 : read_rest(line, hit);
  }

  // read_line, and FIELDS set to the line split as FieldList::split(line, LIMIT) splits it
  // (LIMIT at least 1). A line that ends in LF or CR LF and holds no other CR, all of it in
  // the buffer, is looked at once for its TABs and its end together, by masks made for the
  // buffer's 64-byte blocks in turn: a row of up to 64 bytes is then found in the masks of the
  // two blocks it may lie in, with no branch on where it lies or how long it is, and the next
  // block's masks need not wait for it.
  int read_row(std::string_view& line, FieldList& fields, std::size_t limit) {
    const char* base = buf_.data();
    const std::size_t begin = begin_;
    if (begin - masked_ >= 64) next_block(begin);
    // The masks of the 64 bytes from BEGIN.
    const auto off = static_cast<unsigned>(begin - masked_);
    auto from_begin = [off](const std::uint64_t(&masks)[2]) {
      return (masks[0] >> off) | ((masks[1] << 1) << (63 - off));
    };
    const std::uint64_t lfs = from_begin(lfs_), crs = from_begin(crs_);
    fields.start(base + begin, limit);
    if (lfs == 0) return read_long_row(line, fields, limit, from_begin(tabs_), crs);
    const std::uint64_t before = (lfs & (0 - lfs)) - 1;  // the bytes before the LF
    const std::uint64_t crs_before = crs & before;
    // A CR anywhere but just before the LF: the line is rewritten without its CRs.
    if ((crs_before & (before >> 1)) != 0) {
      return read_split(line, fields, limit, begin + std::countr_zero(crs_before));
    }
    const auto lf = static_cast<std::size_t>(std::countr_zero(lfs));
    fields.add_tabs(from_begin(tabs_) & before, 0);
    line = {base + begin, lf - (crs_before != 0)};
    fields.end(line.size());
    begin_ = scan_ = begin + lf + 1;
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
    if (at >= end_) return {};
    RowMasks masks = masks_at(buf_.data() + at);
    if (end_ - at < 64) {
      const std::uint64_t held = (std::uint64_t{1} << (end_ - at)) - 1;
      masks.tabs &= held;
      masks.lfs &= held;
      masks.crs &= held;
    }
    return masks;
  }
  // read_row for a line with no LF in the 64 bytes from begin_, whose masks are TABS and CRS.
  int read_long_row(std::string_view& line, FieldList& fields, std::size_t limit,
                    std::uint64_t tabs, std::uint64_t crs) {
    drop_masks();  // the row after it makes its own
    const std::size_t begin = begin_;
    if (crs != 0) return read_split(line, fields, limit, begin + std::countr_zero(crs));
    const char* base = buf_.data();
    std::size_t at = begin;  // where the 64 bytes of the masks begin
    std::uint64_t ends = 0;
    bool full = false;
    do {
      if (!full) full = fields.add_tabs(tabs, at - begin);
      at += 64;
      if (at >= end_) return read_split(line, fields, limit, end_);
      if (full) {
        // Nothing more to split: look for the line end alone.
        const char* end = find_line_end(base + at, base + end_);
        return read_split(line, fields, limit, static_cast<std::size_t>(end - base), true);
      }
      const RowMasks masks = masks_from(at);
      tabs = masks.tabs;
      ends = masks.lfs | masks.crs;
    } while (ends == 0);
    const std::size_t hit = at + static_cast<std::size_t>(std::countr_zero(ends));
    if (!take_plain(hit, line)) return read_split(line, fields, limit, hit);
    fields.add_tabs(tabs & ((ends & (0 - ends)) - 1), at - begin);
    fields.end(line.size());
    return 1;
  }
  // Moves the masks on to the blocks BEGIN lies in: one block on, or anew from BEGIN (when
  // the second block is left unmade, the window at BEGIN does not read it).
  void next_block(std::size_t begin) {
    if (begin - masked_ < 128) {
      masked_ += 64;
      tabs_[0] = tabs_[1];
      lfs_[0] = lfs_[1];
      crs_[0] = crs_[1];
    } else {
      masked_ = begin;
      const RowMasks first = masks_from(masked_);
      tabs_[0] = first.tabs;
      lfs_[0] = first.lfs;
      crs_[0] = first.crs;
      // A row that does not end in these 64 bytes is long, and leaves no masks behind.
      if (first.lfs == 0) return;
    }
    const RowMasks second = masks_from(masked_ + 64);
    tabs_[1] = second.tabs;
    lfs_[1] = second.lfs;
    crs_[1] = second.crs;
  }
  // The bytes read or their places have changed: masks are made anew for the next row.
  void drop_masks() { masked_ = k_unmasked; }

  // read_row for the lines it does not take itself, from HIT as first_end() gives it. FIELDS
  // already holds the first fields when SPLIT_DONE.
  int read_split(std::string_view& line, FieldList& fields, std::size_t limit, std::size_t hit,
                 bool split_done = false) {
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
  std::size_t end_ = 0;       // end of the bytes read so far
  std::uint64_t base_;        // where in the file the buffer's first byte stands
  KeptLine* kept_ = nullptr;  // whose line is still in the buffer, before begin_
  // The masks of the 64 bytes [masked_, masked_ + 64) and the 64 after them, as the bytes
  // read stand (those past end_ clear); k_unmasked, never within 128 bytes before begin_,
  // for none.
  static constexpr std::size_t k_unmasked = SIZE_MAX / 2;
  std::size_t masked_ = k_unmasked;
  std::uint64_t tabs_[2] = {}, lfs_[2] = {}, crs_[2] = {};
  bool at_end_ = false;  // the source ended, or a 0x1A cut it short
  bool cut_ = false;     // a 0x1A did
};
