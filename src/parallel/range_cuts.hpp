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
  };

  // Ranges of the data rows from DATA_START, the last one taking whatever follows SIZE (the
  // input's size when the run began). Each range is at most LONGEST bytes; their values may
  // hold SHARE bytes each; at most WINDOW of them are under way at once, counted from the
  // oldest not yet passed(). Throws std::bad_alloc when its table cannot be had.
  RangeCuts(std::uint64_t data_start, std::uint64_t size, std::uint64_t longest,
            std::uint64_t share, std::size_t window)
      : size_(size),
        aim_(std::max<std::uint64_t>(share - share / 4, 1)),
        longest_(std::max<std::uint64_t>(longest, 1)),
        least_(std::min<std::uint64_t>(longest_, k_least)),
        // Short until the ranges tell what their rows give: a table whose output is many times
        // its rows then loses no range to its share at the start.
        size_now_(least_),
        starts_(window + 2) {
    starts_[0] = data_start;
  }

  // The most ranges there can be: for a pool's count of items.
  std::size_t most() const {
    const std::uint64_t data = size_ > starts_[0] ? size_ - starts_[0] : 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(data / least_ + 2, SIZE_MAX));
  }

  // Range INDEX, which is at most WINDOW past the oldest not yet passed. Its ends are fixed the
  // first time any range at or after it is asked for.
  Range range(std::size_t index) {
    std::lock_guard lock(mutex_);
    assert(index >= passed_ && index + 1 < passed_ + starts_.size());
    while (cut_ <= index + 1 && last_ == SIZE_MAX) {
      // Range cut_ - 1 is the last when the input ends within the size it would have.
      const std::uint64_t from = start(cut_ - 1);
      if (size_ <= from || size_ - from <= size_now_) {
        last_ = cut_ - 1;
      } else {
        starts_[cut_ % starts_.size()] = from + size_now_;
        ++cut_;
      }
    }
    if (index > last_) return {false, 0, 0};
    return {true, start(index), index == last_ ? UINT64_MAX : start(index + 1)};
  }

  // A range has read BYTES of rows and given HELD bytes of output and real values, or would
  // have, where its share refused them: the ranges cut from now on are sized by it, to hold
  // three quarters of their share, growing at most twofold a range.
  void learned(std::uint64_t bytes, std::uint64_t held) {
    if (bytes == 0) return;
    const double fits = held == 0 ? static_cast<double>(longest_)
                                  : static_cast<double>(aim_) * static_cast<double>(bytes) /
                                        static_cast<double>(held);
    std::lock_guard lock(mutex_);
    const double grown = 2 * static_cast<double>(size_now_);
    size_now_ = std::clamp(static_cast<std::uint64_t>(std::min(fits, grown)), least_, longest_);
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

  std::uint64_t start(std::size_t index) const { return starts_[index % starts_.size()]; }

  const std::uint64_t size_, aim_, longest_, least_;
  std::mutex mutex_;
  std::uint64_t size_now_;  // the size of the next range cut
  // Where the ranges from passed_ on begin, by index modulo their count: the ranges under way
  // and the one after.
  std::vector<std::uint64_t> starts_;
  std::size_t cut_ = 1;          // the ranges before this one begin where starts_ says
  std::size_t last_ = SIZE_MAX;  // the last range, once it is cut
  std::size_t passed_ = 0;       // the oldest range not yet passed
};
