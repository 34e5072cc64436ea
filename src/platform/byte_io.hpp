#pragma once

#include <cstddef>

// Where the bytes of a table come from and where they go. The program reads files; the tests
// and fuzzers read and write memory through the same interfaces.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Stores up to SIZE bytes at BUF. Returns how many (0 at the end of the data), or -1 when
  // reading failed.
  virtual long read(char* buf, std::size_t size) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all SIZE bytes at DATA; false when any could not be written.
  virtual bool write(const char* data, std::size_t size) = 0;
};
