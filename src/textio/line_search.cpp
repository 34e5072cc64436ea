#include "textio/line_search.hpp"

#include <algorithm>
#include <cstring>

#include "textio/find_byte.hpp"
#include "textio/line_reader.hpp"

namespace {
// Reads, looking for a line end, start small, since lines are mostly short, and grow to this.
constexpr std::size_t k_first_block = std::size_t{4} << 10;
constexpr std::size_t k_block = std::size_t{64} << 10;

// Reads the SIZE bytes at OFFSET, which the source holds, into BUF.
bool read_fully(RandomSource& source, char* buf, std::size_t size, std::uint64_t offset) {
  for (std::size_t done = 0; done < size;) {
    long got = source.read_at(buf + done, size - done, offset + done);
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool holds_end_of_text(const char* p, const char* end) {
  return std::memchr(p, k_end_of_text, static_cast<std::size_t>(end - p)) != nullptr;
}

// Walks backwards from END towards BEGIN, a block at a time, until LOOK finds what it looks
// for in a block: LOOK(block, size) returns where, or null to go on.
// Returns the offset of what it found, BEGIN - 1 when nothing (as unsigned, wrapping), or
// sets FAILED.
template <typename Look>
std::uint64_t walk_back(RandomSource& source, std::uint64_t begin, std::uint64_t end,
                        ByteBuffer& buf, bool& failed, Look&& look) {
  buf.reserve(k_block);
  std::size_t block = k_first_block;
  for (std::uint64_t at = end; at > begin; block = std::min(2 * block, k_block)) {
    auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block, at - begin));
    at -= want;
    if (!read_fully(source, buf.data(), want, at)) {
      failed = true;
      return 0;
    }
    if (const char* hit = look(buf.data(), want)) {
      return at + static_cast<std::uint64_t>(hit - buf.data());
    }
  }
  return begin - 1;
}
}  // namespace

Found first_line(RandomSource& source, std::uint64_t from, std::uint64_t to, ByteBuffer& buf) {
  buf.reserve(k_block);
  std::size_t block = k_first_block;
  for (std::uint64_t at = from - 1; at < to - 1; block = std::min(2 * block, k_block)) {
    auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block, to - 1 - at));
    long got = source.read_at(buf.data(), want, at);
    if (got < 0) return {Found::read_error};
    if (got == 0) return {Found::none};
    const char* p = buf.data();
    const char* end = p + got;
    const char* lf = find_byte(p, end, '\n');
    if (holds_end_of_text(p, lf)) return {Found::input_end};
    if (lf != end) return {Found::at, at + static_cast<std::uint64_t>(lf - p) + 1};
    at += static_cast<std::uint64_t>(got);
  }
  return {Found::none};
}

Found previous_row(RandomSource& source, std::uint64_t data_start, std::uint64_t line,
                   ByteBuffer& buf, std::uint64_t longest) {
  bool failed = false;
  // The last byte before LINE that is neither CR nor LF ends that row: blank lines hold none.
  const std::uint64_t last = walk_back(
      source, data_start, line, buf, failed,
      [](const char* p, std::size_t size) { return find_last_other(p, p + size, '\n', '\r'); });
  if (failed) return {Found::read_error};
  if (last == data_start - 1) return {Found::none};
  // The row then begins after the LF before that byte; a 0x1A anywhere from there on ends the
  // input before LINE. (One in the blank lines after it was the byte found.)
  const std::uint64_t from = last + 1 - data_start > longest ? last + 1 - longest : data_start;
  bool cut = false;
  const std::uint64_t lf = walk_back(
      source, from, last + 1, buf, failed, [&cut](const char* p, std::size_t size) -> const char* {
        const char* hit = find_last_byte(p, p + size, '\n');
        cut = cut || holds_end_of_text(hit != nullptr ? hit : p, p + size);
        return hit;
      });
  if (failed) return {Found::read_error};
  if (cut) return {Found::input_end};
  if (lf == from - 1 && from != data_start) return {Found::too_far};
  return {Found::at, lf + 1};
}

std::int64_t line_at(RandomSource& source, std::uint64_t offset) {
  char buf[16 << 10];
  std::int64_t lines = 1;
  for (std::uint64_t at = 0; at < offset;) {
    auto want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, offset - at));
    long got = source.read_at(buf, want, at);
    if (got <= 0) break;
    lines += std::count(buf, buf + got, '\n');
    at += static_cast<std::uint64_t>(got);
  }
  return lines;
}

void RowScanner::seek(std::uint64_t offset) {
  base_ = offset;
  pos_ = end_ = 0;
  block_ = 0;
  at_end_ = past_ = false;
}

int RowScanner::refill() {
  if (at_end_) return 0;
  buf_.reserve(k_block);
  base_ += end_;
  pos_ = end_ = 0;
  block_ = std::max(block_, k_first_block);
  long got = source_.read_at(buf_.data(), block_, base_);
  block_ = std::min(2 * block_, k_block);
  if (got < 0) return -1;
  const char* p = buf_.data();
  const auto* stop =
      static_cast<const char*>(std::memchr(p, k_end_of_text, static_cast<std::size_t>(got)));
  if (stop != nullptr) {
    got = stop - p;
    at_end_ = true;
  }
  if (got == 0) at_end_ = true;
  end_ = static_cast<std::size_t>(got);
  return got > 0 ? 1 : 0;
}

int RowScanner::next(std::size_t limit, std::uint64_t& start, std::string& head, bool& blank,
                     std::uint64_t stop) {
  if (past_) return 0;
  head.clear();
  blank = true;
  std::size_t tabs = 0;
  bool whole = limit == 0;  // the head is complete
  bool any = false;         // bytes of the row seen
  start = base_ + pos_;
  for (;;) {
    if (pos_ == end_) {
      int got = refill();
      if (got < 0) return -1;
      if (got == 0) return any && !blank ? 1 : 0;  // a last line of CRs only is no line
      if (!any) start = base_;
    }
    any = true;
    const char* p = buf_.data() + pos_;
    const char* end = buf_.data() + end_;
    const char* lf = find_byte(p, end, '\n');
    if (blank) blank = std::all_of(p, lf, [](char c) { return c == '\r'; });
    while (!whole && p < lf) {
      const char* tab = find_byte(p, lf, '\t');
      const char* stop = tab == lf ? lf : tab + 1;
      std::remove_copy(p, stop, std::back_inserter(head), '\r');
      if (tab != lf && ++tabs == limit) whole = true;
      p = stop;
    }
    pos_ = static_cast<std::size_t>(lf - buf_.data());
    if (lf != end) {
      ++pos_;
      return 1;
    }
    // No line end yet: a row that has reached STOP with its head known need go no further.
    if (base_ + end_ >= stop && whole && !blank) {
      past_ = true;
      return 1;
    }
  }
}
