// ruvenkal: condenses a TAB-separated table. Every run of adjacent rows whose compression
// keys hold the same texts becomes one line: the run's first row with its total columns
// replaced by the run's totals.
//
//   ruvenkal INPUT OUTPUT SPEC...    SPEC: k<title> key, l<title> integer, d<title> real
//
// The checks run in a fixed order and the first failure ends the program with its message,
// the usage text and its code as the exit status. OUTPUT must not exist; it appears complete
// or not at all.
#include <string>

#include "columns/column_spec.hpp"
#include "columns/column_table.hpp"
#include "columns/title_row.hpp"
#include "driver/messages.hpp"
#include "summation/summarize.hpp"
#include "textio/codes.hpp"
#include "textio/input_file.hpp"
#include "textio/line_reader.hpp"
#include "textio/output_file.hpp"
#include "textio/platform.hpp"
#include "textio/text_writer.hpp"

namespace {
int fail(int result, std::string_view text = {}, std::int64_t line = 0) {
  report(result, text, line);
  return result;
}
}  // namespace

int main(int argc, char** argv) {
  platform::start_process();
  if (argc < 4) return fail(code::bad_arguments);
  const char* in_path = argv[1];
  const char* out_path = argv[2];

  InputFile input;
  if (int result = input.open(in_path)) return fail(result, in_path);
  LineReader reader(input);
  std::string title_row;
  if (int result = read_title_row(reader, title_row)) return fail(result, in_path);

  ColumnTable table;
  for (int i = 3; i < argc; ++i) {
    if (int result = resolve_column_spec(argv[i], title_row, table)) return fail(result);
  }

  if (int result = check_output_absent(out_path)) return fail(result, out_path);
  OutputFile output;
  if (int result = output.create(out_path)) return fail(result, out_path);

  TextWriter writer(output);
  SumFault fault;
  int result = summarize_groups(reader, title_row, table, writer, fault);
  if (result == code::ok) result = output.publish();
  if (result == code::ok) return 0;
  output.discard();
  switch (result) {
    case code::input_read:
      return fail(result, in_path);
    case code::not_number:
    case code::overflow:
      return fail(result, fault.item->title, fault.line);
    default:
      return fail(result, out_path);
  }
}
