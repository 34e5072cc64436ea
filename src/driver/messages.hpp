#pragma once

#include <cstdint>
#include <string_view>

// What a failure message may quote: the paths of the command line and, for a total that could
// not be taken, its column title and input line.
struct Facts {
  std::string_view input_path;
  std::string_view output_path;
  std::string_view title;
  std::int64_t line = 0;
};

// Prints "<CODE>:" and the message of the failure CODE, with what it quotes taken from FACTS,
// and then the usage text, to standard output.
void report(int code, const Facts& facts = {});
