#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codes.hpp"
#include "columns/column_plan.hpp"
#include "parallel/condense_table.hpp"
#include "support/memory_io.hpp"

// The program's stages from the title row to the last group, over memory instead of files, on
// one thread or, with OPTIONS.threads above 1, by ranges of OPTIONS.range bytes.
struct MemoryRun {
  int result = code::ok;
  std::string output;
  SumFault fault;
  std::size_t read_here = 0;  // ranges the writer read itself
  bool main_ran_out = false;  // MemorySource::main_ran_out()
};

inline MemoryRun condense_in_memory(std::string_view input, const std::vector<std::string>& specs,
                                    MemorySource::Options options = {},
                                    std::size_t output_limit = std::string::npos) {
  MemoryRun run;
  MemorySource source(input, options.chunk, options.fail_at, options.out_of_memory_at,
                      options.main_out_of_memory_at);
  LineReader reader(source, options.block);
  const std::vector<std::string_view> spec_views(specs.begin(), specs.end());
  KeptLine title_row;
  ColumnTable table;
  if ((run.result = plan_columns(reader, spec_views, specs, title_row, table)) != code::ok)
    return run;
  MemorySink sink(output_limit);
  TextWriter writer(sink, options.block);
  RowPlan rows(table);
  rows.indexed = options.indexed;
  const SharedInput shared{
      source, input.size(),
      ParallelPlan{options.threads, options.range, options.longest_row, options.held_output}};
  run.result = condense_table(reader, title_row.text, rows, writer,
                              options.threads > 1 ? &shared : nullptr, run.fault, &run.read_here);
  run.output = std::move(sink.bytes);
  run.main_ran_out = source.main_ran_out();
  return run;
}
