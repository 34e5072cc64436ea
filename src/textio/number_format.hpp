#pragma once

#include <cstddef>
#include <cstdint>

// Totals as the output writes them: integers in plain decimal, reals as C's "%f" does.

// Room for any number the formatters write.
constexpr std::size_t k_number_room = 400;

// Writes VALUE in plain decimal at OUT and returns the end.
char* format_long(char* out, std::int64_t value);

// Writes VALUE as C's "%f" does (six decimals, correctly rounded, no exponent) at OUT and
// returns the end. The same digits on every platform, whatever the locale.
char* format_double(char* out, double value);
