#pragma once

#include <cstdint>

#include "platform/byte_io.hpp"
#include "platform/platform.hpp"

// The input table, read as raw bytes; the text-mode rules are the line reader's.
// A regular file can also be read anywhere, by several threads at once.
//
// The size a regular file has when it is opened is what the reads expect: meeting its end
// before that, by either kind of read, is a read failure when the file has since been cut
// short under the run. When its size still says what it said at open, the size was never
// true (a sysfs attribute says 4096 and holds a few bytes), and the input has simply ended.
// A file that grows is read as far as it goes.
class InputFile : public ByteSource, public RandomSource {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() override;

  // Returns code::ok or code::input_open.
  int open(const char* path);
  long read(char* buf, std::size_t size) override;
  bool seek(std::uint64_t offset) override;
  long read_at(char* buf, std::size_t size, std::uint64_t offset) override;
  // The file's size, as it was opened, when it is a regular file; else -1.
  std::int64_t regular_size() const { return size_; }

 private:
  // Whether reading nothing at OFFSET is a read failure: the file is shorter than its size at
  // open and its size has changed since.
  bool cut_short(std::uint64_t offset) const;

  platform::Handle handle_ = platform::k_no_handle;
  std::int64_t size_ = -1;
  std::uint64_t read_ = 0;  // by read()
};
