#include "summation/condense_table.hpp"

#include "codes.hpp"
#include "textio/line_search.hpp"

int condense_table(LineReader& reader, std::string_view title_row, const RowPlan& plan,
                   TextWriter& out, ByteSink& sink, const SharedInput* shared, SumFault& fault) {
  out.put(title_row);
  out.put_line_end();
  // Where the groups written end: the rows from there on are this thread's.
  const std::uint64_t data_start = reader.position();
  std::uint64_t resume = data_start;
  if (shared != nullptr) {
    if (!out.flush()) return code::output_write;
    int result = condense_in_parallel(shared->source, data_start, shared->size, plan, sink, fault,
                                      shared->threads, resume);
    if (result != code::out_of_memory) return result;
    // Too little memory for more than one thread: the rest on this one, as with one thread
    // from the start, its memory given back by the threads. The reader has read ahead, and
    // goes back to where the groups written end.
    if (!reader.seek(resume)) return result;
  }
  RowsDone done;
  OpenGroup group;
  int result = condense_rows(reader, plan, out, fault, RowLimits{}, done, group);
  if (!out.flush() && result == code::ok) result = code::output_write;
  // Line numbers count from where this reader began.
  if (fault.item >= 0 && resume != data_start) fault.line = line_at(shared->source, fault.offset);
  return result;
}
