#pragma once

#include "textio/simd_level.hpp"

// The first LF or CR in [P, END), or END, for long spans: the rest of a row longer than the
// reader's first look. 4 chunks a step with the code of LEVEL where it has long-span searches
// (AVX2: 128 bytes), else by memchr. LEVEL must be built here and run by the processor.
template <SimdLevel level>
const char* find_line_end(const char* p, const char* end);

// The first byte C in [P, END), or END, for the spans of whole reads: each read is searched
// once for 0x1A. 16 chunks a step with the code of LEVEL where it has long-span searches
// (AVX2: 512 bytes), else by memchr. Kept out of the row loops: it runs once a read, and the
// AVX2 one inlined into them made each flattened copy bigger, for nothing a row.
template <SimdLevel level>
[[gnu::noinline]] const char* find_byte_long(const char* p, const char* end, char c);
