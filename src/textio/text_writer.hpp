#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/byte_io.hpp"
#include "textio/byte_buffer.hpp"

// Buffered output in large blocks. Callers write line ends as CR LF themselves, which is what
// a text-mode stream stores for LF. A failed write is remembered; later writes are dropped
// and flush() reports it.
class TextWriter {
 public:
  // SIZE is how much is buffered before the sink is called.
  explicit TextWriter(ByteSink& sink, std::size_t size = std::size_t{1} << 18);

  void put(std::string_view bytes) {
    if (bytes.size() <= size_ - used_) {
      std::memcpy(buf_.get() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
    } else {
      put_slow(bytes);
    }
  }
  // As put(), for BYTES that lie in a ByteBuffer, so that 32 bytes from their start may be
  // read: a short piece is then copied in one move of a fixed size, with no call.
  void put_buffered(std::string_view bytes) {
    static_assert(ByteBuffer::covers(32));
    if (bytes.size() <= 32 && size_ - used_ >= 32) {
      std::memcpy(buf_.get() + used_, bytes.data(), 32);
      used_ += bytes.size();
    } else {
      put(bytes);
    }
  }
  void put_line_end() { put(std::string_view("\r\n", 2)); }
  // Puts COUNT copies of BYTE. Never inlined: it is rare (padding a short row), and inlined
  // into the row loop it costs that loop about 80 instructions a row.
  [[gnu::noinline]] void fill(char byte, std::size_t count);

  // The buffer's smallest size, and so the most that room() can give on any writer.
  static constexpr std::size_t k_least_size = 512;
  // The buffer's size: the most that room() can give on this one.
  std::size_t capacity() const { return size_; }
  // Where SIZE bytes (at most capacity()) can be written in place; commit() then takes them
  // up to END.
  char* room(std::size_t size) {
    if (size > size_ - used_) drain();
    return buf_.get() + used_;
  }
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - buf_.get()); }

  // Hands everything buffered to the sink. False when any write so far has failed.
  bool flush();
  // True once a write has failed.
  bool failed() const { return failed_; }
  // How many bytes have been put since the writer was made.
  std::uint64_t written() const { return drained_ + used_; }
  // Drops what is buffered and forgets a failure, to start over on a sink that has changed.
  void clear() {
    drained_ += used_;
    used_ = 0;
    failed_ = false;
  }

 private:
  void put_slow(std::string_view bytes);
  void drain();

  ByteSink& sink_;
  std::size_t size_;
  std::unique_ptr<char[]> buf_;
  std::size_t used_ = 0;
  std::uint64_t drained_ = 0;  // bytes handed on, or dropped, before those in the buffer
  bool failed_ = false;
};
