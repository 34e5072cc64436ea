#pragma once

#include <cstddef>

// Bytes on the heap, grown with realloc: a large block is then remapped by the allocator, not
// copied, so that a buffer grown for a huge line never holds two copies of it at once.
class ByteBuffer {
 public:
  // Bytes past the capacity that may be read, never written or trusted: a cell or a piece of a
  // line held here may then be read a word or a vector at a time, whatever follows it.
  static constexpr std::size_t k_slack = 64;
  // Whether code that reads REACH bytes from any byte a buffer holds stays within its slack.
  // Each such reader states its reach with static_assert(ByteBuffer::covers(REACH)), so that
  // a smaller slack is a compile error wherever it would be read past.
  static constexpr bool covers(std::size_t reach) { return reach <= k_slack; }

  ByteBuffer() = default;
  explicit ByteBuffer(std::size_t capacity) { grow(capacity); }
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer();

  char* data() const { return data_; }
  std::size_t capacity() const { return capacity_; }

  // Makes room for at least CAPACITY bytes, keeping those held. Throws std::bad_alloc, as new
  // does, when the memory cannot be had.
  void grow(std::size_t capacity);
  // Makes room for at least CAPACITY bytes; those held may be lost.
  void reserve(std::size_t capacity);
  // Gives back the room past CAPACITY bytes, where there is more, keeping the bytes before.
  void shrink(std::size_t capacity);

  void swap(ByteBuffer& other) noexcept;

 private:
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
};
