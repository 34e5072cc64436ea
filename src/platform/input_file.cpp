#include "platform/input_file.hpp"

InputFile::~InputFile() {
  if (handle_ != platform::k_no_handle) platform::close_handle(handle_);
}

int InputFile::open(const char* path) { return platform::open_input(path, handle_); }

long InputFile::read(char* buf, std::size_t size) {
  return platform::read_some(handle_, buf, size);
}
