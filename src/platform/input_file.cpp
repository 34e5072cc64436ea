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

// Any change of size counts, not only a smaller one: a file cut short and grown again under
// the run has lost bytes all the same. The size is asked again at each early end, not once,
// so that a file whose size was never true and which is then cut still fails.
bool InputFile::cut_short(std::uint64_t offset) const {
  return size_ >= 0 && offset < static_cast<std::uint64_t>(size_) &&
         platform::regular_size(handle_) != size_;
}

long InputFile::read(char* buf, std::size_t size) {
  long got = platform::read_some(handle_, buf, size);
  if (got == 0 && size > 0 && cut_short(read_)) return -1;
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
  return got == 0 && size > 0 && cut_short(offset) ? -1 : got;
}
