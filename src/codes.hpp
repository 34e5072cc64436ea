#pragma once

// Result codes shared by every stage. 0 is success; each failure has its own negative value,
// which is also the process exit code.
namespace code {
constexpr int ok = 0;
constexpr int bad_arguments = -51;
constexpr int input_open = -11;
constexpr int input_read = -12;
constexpr int title_row = -13;
constexpr int column_missing = -31;
constexpr int spec_letter = -32;
constexpr int spec_full = -33;
constexpr int output_exists = -16;
constexpr int output_open = -21;
constexpr int output_write = -22;
constexpr int not_number = -41;
constexpr int overflow = -42;
constexpr int out_of_memory = -61;
}  // namespace code
