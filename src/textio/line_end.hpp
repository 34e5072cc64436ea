#pragma once

#include "textio/simd_level.hpp"

// The first LF or CR in [P, END), or END, for long spans: the rest of a row longer than the
// reader's first look. 128 bytes a step with AVX2 where simd_level() is avx2, else by memchr.
const char* find_line_end(const char* p, const char* end);

// The first byte C in [P, END), or END, for the spans of whole reads: each read is searched
// once for 0x1A. 512 bytes a step with AVX2 where LEVEL is avx2, else by memchr. LEVEL must be
// one the processor runs.
const char* find_byte_long(const char* p, const char* end, char c, SimdLevel level);
// The same with the level of the row loop, simd_level().
const char* find_byte_long(const char* p, const char* end, char c);
