#pragma once

// The first LF or CR in [P, END), or END, for long spans: the rest of a row longer than the
// reader's first look. 128 bytes a step with AVX2 where simd_level() is avx2, else by memchr.
const char* find_line_end(const char* p, const char* end);
