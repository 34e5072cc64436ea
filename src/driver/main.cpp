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
#include <string_view>
#include <vector>

#include "codes.hpp"
#include "columns/column_plan.hpp"
#include "driver/messages.hpp"
#include "platform/input_file.hpp"
#include "platform/output_file.hpp"
#include "platform/platform.hpp"
#include "summation/summarize.hpp"
#include "textio/line_reader.hpp"
#include "textio/text_writer.hpp"

int main(int argc, char** argv) {
  platform::start_process();
  if (argc < 4) {
    report(code::bad_arguments);
    return code::bad_arguments;
  }
  Facts facts;
  facts.input_path = argv[1];
  facts.output_path = argv[2];
  auto fail = [&facts](int result) {
    report(result, facts);
    return result;
  };

  InputFile input;
  if (int result = input.open(argv[1])) return fail(result);
  LineReader reader(input);
  const std::vector<std::string_view> specs(argv + 3, argv + argc);
  std::string title_row;
  ColumnTable table;
  if (int result = plan_columns(reader, specs, title_row, table)) return fail(result);

  if (int result = check_output_absent(argv[2])) return fail(result);
  OutputFile output;
  if (int result = output.create(argv[2])) return fail(result);

  TextWriter writer(output);
  SumFault fault;
  int result = summarize_groups(reader, title_row, table, writer, fault);
  if (result == code::ok) result = output.publish();
  if (result == code::ok) return 0;
  output.discard();
  if (fault.item != nullptr) facts.title = fault.item->title;
  facts.line = fault.line;
  return fail(result);
}
