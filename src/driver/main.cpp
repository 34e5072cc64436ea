// ruvenkal: condenses a TAB-separated table. Every run of adjacent rows whose compression
// keys hold the same texts becomes one line: the run's first row with its total columns
// replaced by the run's totals.
//
//   ruvenkal INPUT OUTPUT SPEC...    SPEC: k<title> key, l<title> integer, d<title> real
//
// The checks run in a fixed order and the first failure ends the program with its message,
// the usage text and its code as the exit status. OUTPUT must not exist; it appears complete
// or not at all.
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codes.hpp"
#include "columns/column_plan.hpp"
#include "driver/messages.hpp"
#include "driver/threads.hpp"
#include "parallel/condense_table.hpp"
#include "platform/input_file.hpp"
#include "platform/output_file.hpp"
#include "platform/platform.hpp"
#include "textio/line_reader.hpp"
#include "textio/text_writer.hpp"

namespace {
// The stages of a run, from opening the input to publishing the output, each ending the run
// at its first failure. TYPED holds the arguments from the input path on as the user typed
// them, which name the files. Returns the result code, with the title and line its message
// quotes in FACTS and in FACTS_AS_TYPED.
int condense(int argc, char** argv, const std::vector<std::string>& typed, Facts& facts,
             Facts& facts_as_typed) {
  InputFile input;
  if (int result = input.open(typed[0].c_str())) return result;
  LineReader reader(input);
  const std::span<const std::string> typed_specs = std::span(typed).subspan(2);
  // The bytes a title is first compared with: ARGV's, or where those have lost characters,
  // the typed ones.
  const std::vector<std::string_view> specs =
      platform::argv_is_exact()
          ? std::vector<std::string_view>(argv + 3, argv + argc)
          : std::vector<std::string_view>(typed_specs.begin(), typed_specs.end());
  KeptLine title_row;
  ColumnTable table;
  if (int result = plan_columns(reader, specs, typed_specs, title_row, table)) return result;

  if (int result = check_output_absent(typed[1].c_str())) return result;
  OutputFile output;
  if (int result = output.create(typed[1].c_str())) return result;

  TextWriter writer(output);
  SumFault fault;
  const RowPlan rows(table);
  const std::int64_t size = input.regular_size();
  SharedInput shared{input, static_cast<std::uint64_t>(size), ParallelPlan()};
  const bool threads = plan_threads(size, reader.position(), shared.threads);
  int result =
      condense_table(reader, title_row.text, rows, writer, threads ? &shared : nullptr, fault);
  if (result == code::ok) result = output.publish();
  if (result == code::ok) return code::ok;
  if (fault.item >= 0) {
    const SumItem& item = table.sum_items[static_cast<std::size_t>(fault.item)];
    facts.title = item.title;
    facts_as_typed.title = item.typed_title;
  }
  facts.line = facts_as_typed.line = fault.line;
  return result;
}
}  // namespace

int main(int argc, char** argv) {
  platform::start_process();
  Facts facts, facts_as_typed;
  std::vector<std::string> typed;
  int result = code::bad_arguments;
  if (argc >= 4) {
    typed = platform::typed_arguments(argc, argv, 1);
    facts.input_path = argv[1];
    facts.output_path = argv[2];
    facts_as_typed.input_path = typed[0];
    facts_as_typed.output_path = typed[1];
    try {
      result = condense(argc, argv, typed, facts, facts_as_typed);
    } catch (const std::bad_alloc&) {
      // From a buffer grown for a huge line, say. The stages' objects are gone by now, and
      // with them the memory and the unpublished output.
      result = code::out_of_memory;
    }
  }
  if (result != code::ok) report(result, facts, facts_as_typed);
  return result;
}
