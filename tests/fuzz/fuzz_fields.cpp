// Field splitting: the fields of any line, joined by TABs, give the line back without its
// final TAB, and a split with a limit keeps exactly the first fields and leaves the others to
// its rest.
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

  std::vector<std::string_view> fields;
  FieldCursor cursor(line);
  for (std::string_view field; cursor.next(field);) fields.push_back(field);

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
  // The kept fields and the fields of the rest are all the fields, in order.
  std::size_t next = list.size();
  FieldCursor rest(list.rest());
  for (std::string_view field; rest.next(field); ++next) {
    check(next < fields.size() && field == fields[next]);
  }
  check(next == fields.size());
  return 0;
}
