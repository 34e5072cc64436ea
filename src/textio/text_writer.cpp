/*
 * Holds the paths taken when buffer room runs out or output must go out; drain() empties the
 * buffer even after a failed write, so filling can go on.
 */
#include "textio/text_writer.hpp"

#include <algorithm>

TextWriter::TextWriter(ByteSink& sink, std::size_t size)
    : sink_(sink),
      size_(std::max(size, k_least_size)),
      buf_(std::make_unique_for_overwrite<char[]>(size_)) {}

void TextWriter::drain() {
  if (!failed_ && used_ > 0 && !sink_.write(buf_.get(), used_)) failed_ = true;
  drained_ += used_;
  used_ = 0;
}

void TextWriter::put_slow(std::string_view bytes) {
  drain();
  // With size_ 512, a 511-byte piece is buffered, while one of 512 goes straight to the sink.
  if (bytes.size() < size_) {
    std::memcpy(buf_.get(), bytes.data(), bytes.size());
    used_ = bytes.size();
  } else {
    if (!failed_ && !sink_.write(bytes.data(), bytes.size())) failed_ = true;
    drained_ += bytes.size();
  }
}

void TextWriter::fill(char byte, std::size_t count) {
  while (count > 0) {
    if (used_ == size_) drain();
    std::size_t part = std::min(count, size_ - used_);
    std::memset(buf_.get() + used_, byte, part);
    used_ += part;
    count -= part;
  }
}

bool TextWriter::flush() {
  drain();
  return !failed_;
}
