// Condensing by ranges on several threads gives what one thread gives, byte for byte, result
// code and fault included: tiny ranges put range edges inside groups, lines, CR LF pairs and
// runs of blank lines, before and after a 0x1A, a bad number or a read failure; helpers that
// run out of memory or meet lines longer than they may read hand their work back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codes.hpp"
#include "fuzz/check.hpp"
#include "support/condense_memory.hpp"
#include "textio/fields.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const unsigned threads = 2 + data[0] % 3;
  const std::size_t range = 1 + data[1] % 64;
  // A read failure somewhere in the table, or memory that runs out once under the threads, or
  // neither; and helpers that may read lines of a few bytes only, or of any usual length.
  const std::size_t fail_at = data[2] < 128 ? std::string_view::npos : data[2] * 7u;
  const std::size_t out_of_memory_at =
      data[2] >= 64 && data[2] < 128 ? (data[2] - 64u) * 5u : std::string_view::npos;
  const std::size_t longest_rows[] = {std::size_t{1} << 20, 8, 40, 200};
  const std::size_t longest_row = longest_rows[data[0] / 3 % 4];
  const std::size_t count = 1 + data[3] % 4;
  if (size < 4 + count) return 0;
  std::string_view table(reinterpret_cast<const char*>(data) + 4 + count, size - 4 - count);

  // Specifications built from the title row's fields, as a user would name them.
  std::string_view first = table.substr(0, table.find('\n'));
  FieldList titles;
  titles.split<k_simd_default>(first, first.size() + 1);
  std::vector<std::string> specs;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t pick = data[4 + i];
    std::size_t column = 1 + (pick / 3) % (titles.size() + 1);
    specs.push_back("kld"[pick % 3] + std::string(titles.field_text(column)));
  }

  MemoryRun one = condense_in_memory(table, specs, {.fail_at = fail_at, .block = 16});
  // Memory runs out only in a run that needs no line number: counting lines reads the table
  // from the start, which the injected failure would otherwise hit there too.
  MemoryRun many = condense_in_memory(
      table, specs,
      {.chunk = 1 + data[1] / 64u,
       .fail_at = fail_at,
       .block = 16,
       .threads = threads,
       .range = range,
       .longest_row = longest_row,
       .out_of_memory_at = one.result == code::ok ? out_of_memory_at : std::string_view::npos});
  check(one.result == many.result);
  if (one.result == code::ok) check(one.output == many.output);
  check(one.fault.item == many.fault.item);
  check(one.fault.line == many.fault.line);
  return 0;
}
