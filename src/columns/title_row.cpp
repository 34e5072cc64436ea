/*
 * Takes one line off the reader and has it kept for the caller.
 */
#include "columns/title_row.hpp"

#include "codes.hpp"

int read_title_row(LineReader& reader, KeptLine& title_row) {
  std::string_view line;
  int got = reader.read_line<k_simd_default>(line);
  // A negative result goes back unchanged, ahead of the empty-line check.
  if (got < 0) return got;
  if (got == 0 || line.empty()) return code::title_row;
  reader.keep_now(line, title_row);
  return code::ok;
}
