#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#if defined(__GLIBC__)
#include <pthread.h>
#endif

#include "parallel/condense_table.hpp"
#include "platform/byte_io.hpp"

// Input from memory, handed out CHUNK bytes at a time so that lines cross block boundaries;
// reading fails once FAIL_AT bytes have been handed out, when FAIL_AT is set.
class MemorySource : public ByteSource, public RandomSource {
 public:
  struct Options {
    std::size_t chunk = std::string_view::npos;
    std::size_t fail_at = std::string_view::npos;
    std::size_t block = std::size_t{1} << 20;  // the line reader's
    unsigned threads = 1;                      // more: the data rows by range, in parallel
    std::size_t range = 64;                    // bytes per range then
    std::size_t longest_row = 1 << 20;         // the longest line a helper reads then
    std::size_t held_output = 16 << 20;        // the most output the ranges hold then
    // The first positional read of the byte at OUT_OF_MEMORY_AT, when set, finds no memory:
    // it throws std::bad_alloc, as an allocation on its way would.
    std::size_t out_of_memory_at = std::string_view::npos;
    // The same for the first read, in order or at an offset, that begins at or past
    // MAIN_OUT_OF_MEMORY_AT and is made by the thread that made the source (the one that
    // condenses on its own) or by the writer's, which joins the ranges of threads.
    std::size_t main_out_of_memory_at = std::string_view::npos;
    bool indexed = true;  // rows walked from an index where they may be (RowPlan::indexed)
  };

  explicit MemorySource(std::string_view data, std::size_t chunk = std::string_view::npos,
                        std::size_t fail_at = std::string_view::npos,
                        std::size_t out_of_memory_at = std::string_view::npos,
                        std::size_t main_out_of_memory_at = std::string_view::npos)
      : data_(data),
        chunk_(chunk),
        fail_at_(fail_at),
        out_of_memory_at_(out_of_memory_at),
        main_out_of_memory_at_(main_out_of_memory_at) {}

  long read(char* buf, std::size_t size) override {
    if (pos_ >= fail_at_) return -1;
    std::size_t n = std::min({size, chunk_, data_.size() - pos_, fail_at_ - pos_});
    main_out_of_memory(pos_);
    std::memcpy(buf, data_.data() + pos_, n);
    pos_ += n;
    return static_cast<long>(n);
  }

  bool seek(std::uint64_t offset) override {
    pos_ = std::min(static_cast<std::size_t>(offset), data_.size());
    return true;
  }

  // The same for OFFSET, from any thread: the bytes before FAIL_AT can be read, the byte there
  // cannot.
  long read_at(char* buf, std::size_t size, std::uint64_t offset) override {
    if (offset >= fail_at_) return -1;
    if (offset <= out_of_memory_at_ && out_of_memory_at_ - offset < size &&
        !out_of_memory_.exchange(true)) {
      throw std::bad_alloc();
    }
    if (offset >= data_.size()) return 0;
    auto at = static_cast<std::size_t>(offset);
    main_out_of_memory(at);
    std::size_t n = std::min({size, chunk_, data_.size() - at, fail_at_ - at});
    std::memcpy(buf, data_.data() + at, n);
    return static_cast<long>(n);
  }

  // Whether a read of MAIN_OUT_OF_MEMORY_AT's has found no memory.
  bool main_ran_out() const { return main_out_of_memory_; }
  // Whether the writer's thread is told from the helpers': where threads have no names, only
  // the thread that made the source runs out of memory.
  static constexpr bool k_knows_writer =
#if defined(__GLIBC__)
      true;
#else
      false;
#endif

 private:
  // Throws std::bad_alloc on the first read at AT or past it that the main thread or the
  // writer's makes.
  void main_out_of_memory(std::size_t at) {
    if (at >= main_out_of_memory_at_ && on_main() && !main_out_of_memory_) {
      main_out_of_memory_ = true;
      throw std::bad_alloc();
    }
  }
  // The writer's thread is known by its name, where threads have names.
  bool on_main() const {
    if (std::this_thread::get_id() == main_) return true;
#if defined(__GLIBC__)
    char name[16] = {};
    return pthread_getname_np(pthread_self(), name, sizeof name) == 0 &&
           std::strcmp(name, k_writer_thread) == 0;
#else
    return false;
#endif
  }

  std::string_view data_;
  std::size_t chunk_;
  std::size_t fail_at_;
  std::size_t out_of_memory_at_;
  std::size_t main_out_of_memory_at_;
  const std::thread::id main_ = std::this_thread::get_id();
  bool main_out_of_memory_ = false;  // only the main thread, or the writer's, reads it
  std::size_t pos_ = 0;
  std::atomic<bool> out_of_memory_{false};
};

// Output to memory; writing fails once LIMIT bytes are stored, when LIMIT is set.
class MemorySink : public ByteSink {
 public:
  explicit MemorySink(std::size_t limit = std::string::npos) : limit_(limit) {}

  bool write(const char* data, std::size_t size) override {
    if (size > limit_ - bytes.size()) return false;
    bytes.append(data, size);
    return true;
  }

  std::string bytes;

 private:
  std::size_t limit_;
};
