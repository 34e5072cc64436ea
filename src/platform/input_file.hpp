#pragma once

#include <cstdint>

#include "platform/byte_io.hpp"
#include "platform/platform.hpp"

// The input table, read as raw bytes; the text-mode rules are the line reader's.
// A regular file can also be read anywhere, by several threads at once.
class InputFile : public ByteSource, public RandomSource {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() override;

  // Returns code::ok or code::input_open.
  int open(const char* path);
  long read(char* buf, std::size_t size) override;
  long read_at(char* buf, std::size_t size, std::uint64_t offset) override;
  // The file's size when it is a regular file, else -1.
  std::int64_t regular_size() const;

 private:
  platform::Handle handle_ = platform::k_no_handle;
};
