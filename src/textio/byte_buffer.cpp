#include "textio/byte_buffer.hpp"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

ByteBuffer::~ByteBuffer() { std::free(data_); }

void ByteBuffer::grow(std::size_t capacity) {
  if (capacity <= capacity_) return;
  if (capacity > SIZE_MAX - k_slack) throw std::bad_alloc();
  void* bigger = std::realloc(data_, capacity + k_slack);
  if (bigger == nullptr) throw std::bad_alloc();
  data_ = static_cast<char*>(bigger);
  capacity_ = capacity;
}

void ByteBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  // Freed first: the old bytes are not wanted, so the two blocks need not exist together.
  std::free(data_);
  data_ = nullptr;
  capacity_ = 0;
  grow(capacity);
}

void ByteBuffer::shrink(std::size_t capacity) {
  if (capacity >= capacity_) return;
  // Where the allocator cannot cut the block down, it stays as it was.
  if (void* smaller = std::realloc(data_, capacity + k_slack)) {
    data_ = static_cast<char*>(smaller);
    capacity_ = capacity;
  }
}

void ByteBuffer::swap(ByteBuffer& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(capacity_, other.capacity_);
}
