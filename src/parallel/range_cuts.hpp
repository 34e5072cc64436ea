#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// Where the ranges of a table begin and end, cut as the run goes, so that each range's value
// fits the share of memory a slot may hold: a table whose output outgrows its rows (one-row
// groups, short reals printed with six decimals) gets shorter ranges than one that condenses
// much. A line belongs to the range that holds its first byte, so every cut gives the same
// bytes; the cuts decide only how much each value holds. Any thread may call it.
class RangeCuts {
 public:
  struct Range {
    bool exists;  // false past the last range
    std::uint64_t from, to;
    std::uint64_t share;  // what its value may hold: the share it was cut for
  };

  // Ranges of the data rows from DATA_START, the last one taking whatever follows SIZE (the
  // input's size when the run began). Each range is at most LONGEST bytes; at most WINDOW of
  // them are under way at once, counted from the oldest not yet passed(). Throws
  // std::bad_alloc when its table cannot be had.
  RangeCuts(std::uint64_t data_start, std::uint64_t size, std::uint64_t longest, std::size_t window)
      : size_(size),
        longest_(std::max<std::uint64_t>(longest, 1)),
        least_(std::min<std::uint64_t>(longest_, k_least)),
        twice_(least_),
        cuts_(window + 2) {
    cuts_[0].start = data_start;
  }

  // The most ranges there can be: for a pool's count of items.
  std::size_t most() const {
    const std::uint64_t data = size_ > cuts_[0].start ? size_ - cuts_[0].start : 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(data / least_ + 2, SIZE_MAX));
  }

  // Range INDEX, which is at most WINDOW past the oldest not yet passed. Its ends are fixed the
  // first time any range at or after it is asked for, as long as holds three quarters of
  // SHARE (what a value may hold now) of what the latest range learned() gave per byte, and
  // at most twice as long as the range cut before that was learned.
  Range range(std::size_t index, std::uint64_t share) {
    std::lock_guard lock(mutex_);
    assert(index >= passed_ && index + 1 < passed_ + cuts_.size());
    while (cut_ <= index + 1 && last_ == SIZE_MAX) {
      Cut& cut = at(cut_ - 1);
      std::uint64_t size = twice_;
      if (per_byte_ > 0) {
        const double fits = static_cast<double>(share - share / 4) / per_byte_;
        if (fits < static_cast<double>(size)) size = static_cast<std::uint64_t>(fits);
      }
      cut_size_ = std::clamp(size, least_, longest_);
      cut.share = share;
      // The range is the last when the input ends within the size it would have.
      if (size_ <= cut.start || size_ - cut.start <= cut_size_) {
        last_ = cut_ - 1;
      } else {
        at(cut_).start = cut.start + cut_size_;
        ++cut_;
      }
    }
    if (index > last_) return {false, 0, 0, 0};
    const Cut& cut = at(index);
    return {true, cut.start, index == last_ ? UINT64_MAX : at(index + 1).start, cut.share};
  }

  // A range has read BYTES of rows and given HELD bytes of output and real values, or would
  // have, where its share refused them: the ranges cut from now on are sized by it.
  void learned(std::uint64_t bytes, std::uint64_t held) {
    if (bytes == 0) return;
    std::lock_guard lock(mutex_);
    per_byte_ = static_cast<double>(held) / static_cast<double>(bytes);
    twice_ = std::min(2 * cut_size_, longest_);
  }

  // The ranges before INDEX are done with: their ends are not asked for again.
  void passed(std::size_t index) {
    std::lock_guard lock(mutex_);
    passed_ = std::max(passed_, index);
  }

 private:
  // The fewest bytes a range is cut to, unless its longest is fewer: shorter ranges cost more
  // in handing values on than they gain.
  static constexpr std::uint64_t k_least = std::uint64_t{16} << 10;

  struct Cut {
    std::uint64_t start = 0, share = 0;
  };
  Cut& at(std::size_t index) { return cuts_[index % cuts_.size()]; }

  const std::uint64_t size_, longest_, least_;
  std::mutex mutex_;
  // Output and real values a byte of rows gives, as the latest range learned told: none until
  // one has, so that the first ranges are cut by twice_ alone.
  double per_byte_ = 0;
  std::uint64_t twice_;         // the longest the next range may be: short until ranges tell
  std::uint64_t cut_size_ = 0;  // the size of the latest range cut
  // The ranges from passed_ on, by index modulo their count: the ranges under way and the one
  // after.
  std::vector<Cut> cuts_;
  std::size_t cut_ = 1;          // the ranges before this one begin where cuts_ says
  std::size_t last_ = SIZE_MAX;  // the last range, once it is cut
  std::size_t passed_ = 0;       // the oldest range not yet passed
};
