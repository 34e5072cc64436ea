// Field splitting: the fields of any line, joined by TABs, give the line back without its
// final TAB, and a split with a limit keeps exactly the first fields of the whole split.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.hpp"
#include "textio/fields.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t limit = data[0] % 8;
  std::string_view line(reinterpret_cast<const char*>(data) + 1, size - 1);

  FieldList all;
  all.split(line, line.size() + 1);
  std::vector<std::string_view> fields;
  for (std::size_t i = 1; i <= all.size(); ++i) fields.push_back(all.field_text(i));

  std::string joined;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) joined += '\t';
    joined += fields[i];
  }
  std::string_view want = line;
  if (!want.empty() && want.back() == '\t') want.remove_suffix(1);
  check(joined == want);
  check(line.empty() == fields.empty());

  FieldList list;
  list.split(line, limit);
  for (std::size_t i = 1; i <= fields.size() + 1; ++i) {
    std::string_view expect = i <= limit && i <= fields.size() ? fields[i - 1] : "";
    check(list.field_text(i) == expect);
  }
  check(list.size() == std::min(limit, fields.size()));
  return 0;
}
