#pragma once

#include <cstddef>
#include <cstdint>

// Where the bytes of a table come from and where they go. The program reads files; the tests
// and fuzzers read and write memory through the same interfaces.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Stores up to SIZE bytes at BUF. Returns how many (0 at the end of the data), or -1 when
  // reading failed.
  virtual long read(char* buf, std::size_t size) = 0;
  // Makes read() go on from OFFSET; false for a source that cannot, such as a pipe.
  virtual bool seek(std::uint64_t offset) = 0;
};

// A source that can be read anywhere, by several threads at once: a regular file.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Stores up to SIZE bytes from OFFSET at BUF: how many (0 at the end), or -1 on a failure.
  virtual long read_at(char* buf, std::size_t size, std::uint64_t offset) = 0;
};

// Reads a random source in order from a starting offset.
class SourceFrom : public ByteSource {
 public:
  SourceFrom(RandomSource& source, std::uint64_t offset) : source_(source), offset_(offset) {}
  bool seek(std::uint64_t offset) override {
    offset_ = offset;
    return true;
  }
  long read(char* buf, std::size_t size) override {
    long got = source_.read_at(buf, size, offset_);
    if (got > 0) offset_ += static_cast<std::uint64_t>(got);
    return got;
  }
  // Where the next read begins.
  std::uint64_t offset() const { return offset_; }

 private:
  RandomSource& source_;
  std::uint64_t offset_;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all SIZE bytes at DATA; false when any could not be written.
  virtual bool write(const char* data, std::size_t size) = 0;
};
