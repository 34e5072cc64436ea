#include "platform/input_file.hpp"

#include "codes.hpp"

InputFile::~InputFile() {
  if (handle_ != platform::k_no_handle) platform::close_handle(handle_);
}

int InputFile::open(const char* path) {
  int result = platform::open_input(path, handle_);
  if (result == code::ok) size_ = platform::regular_size(handle_);
  return result;
}

namespace {
// Whether reading nothing at OFFSET means the file is shorter than SIZE, its promised size.
bool cut_short(std::uint64_t offset, std::int64_t size) {
  return size >= 0 && offset < static_cast<std::uint64_t>(size);
}
}  // namespace

long InputFile::read(char* buf, std::size_t size) {
  long got = platform::read_some(handle_, buf, size);
  if (got == 0 && size > 0 && cut_short(read_, size_)) return -1;
  if (got > 0) read_ += static_cast<std::uint64_t>(got);
  return got;
}

bool InputFile::seek(std::uint64_t offset) {
  if (size_ < 0 || !platform::seek(handle_, offset)) return false;
  read_ = offset;
  return true;
}

long InputFile::read_at(char* buf, std::size_t size, std::uint64_t offset) {
  long got = platform::read_at(handle_, buf, size, offset);
  return got == 0 && size > 0 && cut_short(offset, size_) ? -1 : got;
}
