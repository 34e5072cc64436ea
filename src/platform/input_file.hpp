#pragma once

#include "platform/byte_io.hpp"
#include "platform/platform.hpp"

// The input table, read as raw bytes; the text-mode rules are the line reader's.
class InputFile : public ByteSource {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() override;

  // Returns code::ok or code::input_open.
  int open(const char* path);
  long read(char* buf, std::size_t size) override;

 private:
  platform::Handle handle_ = platform::k_no_handle;
};
