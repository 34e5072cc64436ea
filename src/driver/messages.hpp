#pragma once

#include <cstdint>
#include <string_view>

// Prints the message of the failure CODE and then the usage text to standard output. TEXT
// stands for the message's %s (a path or a column title), LINE for its %ld (an input line).
void report(int code, std::string_view text = {}, std::int64_t line = 0);
