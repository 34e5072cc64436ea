#pragma once

// The first LF or CR in [P, END), or END: for the rest of a long row once the fields wanted
// are found, 64 bytes a step or more (with AVX2 where the processor has it, checked once).
const char* find_line_end(const char* p, const char* end);
