// Field splitting: the fields of any line, joined by TABs, give the line back without its
// final TAB, a split with a limit keeps exactly the first fields of the whole split, and one
// that takes its first fields from another line gives the same.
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
  all.split<k_simd_default>(line, line.size() + 1);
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
  list.split<k_simd_default>(line, limit);
  for (std::size_t i = 1; i <= fields.size() + 1; ++i) {
    std::string_view expect = i <= limit && i <= fields.size() ? fields[i - 1] : "";
    check(list.field_text(i) == expect);
  }
  check(list.size() == std::min(limit, fields.size()));

  // Taking the first fields from another line that starts with them and a TAB gives the split
  // itself.
  const std::size_t known = 1 + data[0] / 8 % 4;
  std::size_t prefix = known - 1;
  for (std::size_t i = 0; i < known && i < fields.size(); ++i) prefix += fields[i].size();
  if (fields.size() >= known && prefix < line.size() && line[prefix] == '\t') {
    const std::string other = std::string(line.substr(0, prefix)) + "\tz";
    const std::size_t most = std::max(limit, known);
    FieldList same, taken, split;
    same.split<k_simd_default>(other, most);
    taken.split_from<k_simd_default>(line, most, same, known);
    split.split<k_simd_default>(line, most);
    check(taken.size() == split.size());
    for (std::size_t i = 1; i <= split.size() + 1; ++i) {
      check(taken.field_text(i) == split.field_text(i));
      check(taken.field_text(i).data() == split.field_text(i).data());
    }
  }
  return 0;
}
