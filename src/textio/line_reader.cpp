#include "textio/line_reader.hpp"

#include <algorithm>
#include <cstring>

#include "codes.hpp"
#include "textio/line_end.hpp"

LineReader::LineReader(ByteSource& source, std::size_t block, std::uint64_t start)
    : source_(&source), block_(std::max<std::size_t>(block, 2)), buf_(block_), base_(start) {}

void LineReader::set_aside() {
  if (kept_ == nullptr) return;
  KeptLine& kept = *kept_;
  const std::string_view line = kept.text;
  const std::size_t pending = end_ - begin_;
  // A line shorter than a block is cheap to copy, whatever follows it.
  if (line.size() <= std::max(pending, block_)) {
    kept.storage.reserve(line.size());
    kept_ = nullptr;
    if (!line.empty()) std::memcpy(kept.storage.data(), line.data(), line.size());
    kept.text = {kept.storage.data(), line.size()};
    return;
  }
  kept.storage.reserve(std::max(block_, pending));
  kept_ = nullptr;
  buf_.swap(kept.storage);
  move_pending(kept.storage.data());
}

void LineReader::move_pending(const char* from) {
  std::memmove(buf_.data(), from + begin_, end_ - begin_);
  base_ += begin_;
  end_ -= begin_;
  scan_ -= begin_;
  lf_free_ = lf_free_ > begin_ ? lf_free_ - begin_ : 0;
  begin_ = 0;
  check_cursors();
}

// Kept out of the row loops that inline read_line(): it runs once a read or for a line with a
// CR of its own, and inlined into every flattened loop it made the program 17 KB bigger.
template <SimdLevel level>
[[gnu::noinline]] int LineReader::read_rest(std::string_view& line, std::size_t hit) {
  for (;;) {
    char* base = buf_.data();
    char* start = base + begin_;
    if (hit + 1 < end_) {
      // A CR inside the line: find the LF, then drop every CR before it.
      std::size_t from = std::max(hit, lf_free_);
      if (auto* lf = static_cast<char*>(std::memchr(base + from, '\n', end_ - from))) {
        begin_ = scan_ = static_cast<std::size_t>(lf - base) + 1;
        line = drop_cr(start, static_cast<std::size_t>(lf - start));
        return 1;
      }
      lf_free_ = end_;
    }
    // No line end among the bytes read; a CR at their very end waits for the next byte. The
    // bytes before the first CR need no second look.
    scan_ = hit;
    if (at_end_) {
      // A last line without LF. Like fgets, a piece that holds nothing once its CRs are gone is
      // no line at all.
      begin_ = scan_ = end_;
      line = drop_cr(start, static_cast<std::size_t>(base + end_ - start));
      return line.empty() ? 0 : 1;
    }
    if (int result = refill<level>()) return result;
    // The rest of the line by the long search, which is compiled for its level's target: this
    // code is not, and would call the short search's primitives one chunk at a time.
    base = buf_.data();
    hit = static_cast<std::size_t>(find_line_end<level>(base + scan_, base + end_) - base);
    if (take_plain(hit, line)) return 1;
  }
}

int LineReader::skip_line(std::uint64_t stop) {
  set_aside();
  for (;;) {
    const char* base = buf_.data();
    if (auto* lf = static_cast<const char*>(std::memchr(base + begin_, '\n', end_ - begin_))) {
      begin_ = scan_ = lf_free_ = static_cast<std::size_t>(lf - base) + 1;
      return 1;
    }
    // Nothing read so far is wanted.
    begin_ = scan_ = lf_free_ = end_;
    if (at_end_ || position() >= stop) return 0;
    if (int result = refill<k_simd_default>()) return result;
  }
}

// Kept out of the row loops that inline read_line(): it runs once a read, and its code inlined
// there changed theirs (giant at 8 threads: 400 -> 396 instructions a row).
template <SimdLevel level>
[[gnu::noinline]] int LineReader::refill() {
  // The bytes before begin_ are about to be overwritten, or the buffer moved.
  set_aside();
  if (begin_ > 0) move_pending(buf_.data());
  // Grown by half, not doubled, and in place where the allocator can: a huge line costs
  // little more than its size here.
  if (end_ == buf_.capacity()) {
    if (end_ >= most_) return code::out_of_memory;
    buf_.grow(std::max(std::min(end_ + end_ / 2, most_), end_ + 1));
  }
  long got = source_->read(buf_.data() + end_, buf_.capacity() - end_);
  if (got < 0) return code::input_read;
  if (got == 0) {
    at_end_ = true;
    return code::ok;
  }
  char* fresh = buf_.data() + end_;
  if (const char* stop = find_byte_long<level>(fresh, fresh + got, k_end_of_text);
      stop != fresh + got) {
    got = stop - fresh;
    at_end_ = true;
  }
  end_ += static_cast<std::size_t>(got);
  check_cursors();
  return code::ok;
}

// The reads of each level, which its row loops call: a table is searched for its line ends and
// its 0x1A with one level's code throughout.
template int LineReader::read_rest<SimdLevel::portable>(std::string_view&, std::size_t);
#if defined(RUVENKAL_SSE2)
template int LineReader::read_rest<SimdLevel::sse2>(std::string_view&, std::size_t);
#endif
#if defined(RUVENKAL_AVX2)
template int LineReader::read_rest<SimdLevel::avx2>(std::string_view&, std::size_t);
#endif

// Removes every CR of the SIZE bytes at BEGIN in place and returns what is left.
std::string_view LineReader::drop_cr(char* begin, std::size_t size) {
  auto* cr = static_cast<char*>(std::memchr(begin, '\r', size));
  if (cr == nullptr) return {begin, size};
  char* end = begin + size;
  char* out = cr;
  for (char* in = cr; in < end;) {
    ++in;
    auto* next = static_cast<char*>(std::memchr(in, '\r', end - in));
    char* stop = next ? next : end;
    std::memmove(out, in, stop - in);
    out += stop - in;
    in = stop;
  }
  return {begin, static_cast<std::size_t>(out - begin)};
}
