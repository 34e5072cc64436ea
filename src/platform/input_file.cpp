#include "platform/input_file.hpp"

InputFile::~InputFile() {
  if (handle_ != platform::k_no_handle) platform::close_handle(handle_);
}

int InputFile::open(const char* path) { return platform::open_input(path, handle_); }

long InputFile::read(char* buf, std::size_t size) {
  return platform::read_some(handle_, buf, size);
}

long InputFile::read_at(char* buf, std::size_t size, std::uint64_t offset) {
  return platform::read_at(handle_, buf, size, offset);
}

std::int64_t InputFile::regular_size() const { return platform::regular_size(handle_); }
