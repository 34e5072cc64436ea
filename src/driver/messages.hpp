#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What a failure message may quote: the paths of the command line and, for a total that could
// not be taken, its column title and input line.
struct Facts {
  std::string_view input_path;
  std::string_view output_path;
  std::string title;  // a copy: it may stand in the run's title row, gone by then
  std::int64_t line = 0;
};

// Prints "<CODE>:" and the message of the failure CODE, with what it quotes taken from FACTS,
// and then the usage text, to standard output, in Shift_JIS bytes. On a terminal that shows
// text (UTF-8, or a Windows console) the texts are shown as text instead, with the quotes
// taken from TYPED: the same facts as the user typed them, in UTF-8.
void report(int code, const Facts& facts, const Facts& typed);
