// Condensing by ranges on several threads gives what one thread gives, byte for byte, result
// code and fault included: tiny ranges put range edges inside groups, lines, CR LF pairs and
// runs of blank lines, before and after a 0x1A, a bad number or a read failure.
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
  // A read failure somewhere in the table, or none.
  const std::size_t fail_at = data[2] < 128 ? std::string_view::npos : data[2] * 7u;
  const std::size_t count = 1 + data[3] % 4;
  if (size < 4 + count) return 0;
  std::string_view table(reinterpret_cast<const char*>(data) + 4 + count, size - 4 - count);

  // Specifications built from the title row's fields, as a user would name them.
  std::string_view first = table.substr(0, table.find('\n'));
  FieldList titles;
  titles.split(first, first.size() + 1);
  std::vector<std::string> specs;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t pick = data[4 + i];
    std::size_t column = 1 + (pick / 3) % (titles.size() + 1);
    specs.push_back("kld"[pick % 3] + std::string(titles.field_text(column)));
  }

  MemoryRun one = condense_in_memory(table, specs, {.fail_at = fail_at, .block = 16});
  MemoryRun many = condense_in_memory(table, specs,
                                      {.chunk = 1 + data[1] / 64u,
                                       .fail_at = fail_at,
                                       .block = 16,
                                       .threads = threads,
                                       .range = range});
  check(one.result == many.result);
  if (one.result == code::ok) check(one.output == many.output);
  check(one.fault.item == many.fault.item);
  check(one.fault.line == many.fault.line);
  return 0;
}
