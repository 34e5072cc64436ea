// The whole run in memory. The first bytes choose the column specifications, the rest is the
// table. Whatever the bytes, the run ends with a code and never crashes; when it succeeds,
// condensing its output again with the same specifications gives the same bytes, and every
// integer column adds up to the same total over the output as over the input, and it holds
// one line for each run of rows with the same keys, as a plain field-by-field reading finds;
// and rows walked from an index give, in any size of read, what rows read one line at a time
// give.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.hpp"
#include "support/condense_memory.hpp"
#include "textio/fields.hpp"
#include "textio/numbers.hpp"

namespace {
std::vector<std::string> title_fields(std::string_view table) {
  MemorySource source(table);
  LineReader reader(source, 64);
  KeptLine title_row;
  ColumnTable unused;
  std::vector<std::string> titles;
  if (plan_columns(reader, {}, {}, title_row, unused) != code::ok) return titles;
  FieldWalk fields(title_row.text);
  for (std::string_view field; fields.next(field);) titles.emplace_back(field);
  return titles;
}

// The column, numbered from 1, that a specification naming TITLE picks: the leftmost of that
// title, the first one also read without a UTF-8 byte order mark that may begin the row.
std::size_t column_of(const std::vector<std::string>& titles, std::string_view title) {
  for (std::size_t column = 0;; ++column) {
    if (titles[column] == title) return column + 1;
    if (column == 0 && titles[0].starts_with("\xef\xbb\xbf") && titles[0].substr(3) == title)
      return 1;
  }
}

// The groups of TABLE as a plain reading sees them: each row walked field by field, its key
// columns (numbered from 1) compared as texts, a column a row lacks as empty.
std::size_t group_count(std::string_view table, const std::vector<std::size_t>& keys) {
  MemorySource source(table);
  LineReader reader(source, 64);
  std::vector<std::string> last;
  std::size_t groups = 0;
  std::string_view line;
  for (bool title = true; reader.read_line<k_simd_default>(line) == 1; title = false) {
    if (title || line.empty()) continue;
    std::vector<std::string> row;
    FieldWalk fields(line);
    for (std::string_view field; fields.next(field);) row.emplace_back(field);
    std::vector<std::string> key;
    for (std::size_t column : keys) key.push_back(column <= row.size() ? row[column - 1] : "");
    if (groups == 0 || key != last) ++groups;
    last = std::move(key);
  }
  return groups;
}

// The sum of integer column COLUMN over the data rows of TABLE.
__int128 column_sum(std::string_view table, std::size_t column) {
  MemorySource source(table);
  LineReader reader(source, 64);
  FieldList fields;
  __int128 sum = 0;
  std::string_view line;
  for (bool title = true; reader.read_line<k_simd_default>(line) == 1; title = false) {
    if (title || line.empty()) continue;
    fields.split<k_simd_default>(line, column);
    std::int64_t value = 0;
    check(parse_long(fields.field_text(column), value) == code::ok);
    sum += value;
  }
  return sum;
}

// Whether each total column has one kind and no total column is also a key: only then does a
// second pass see exactly the texts and numbers the first one wrote.
bool stable(const std::vector<std::string>& specs) {
  for (std::size_t i = 0; i < specs.size(); ++i) {
    for (std::size_t j = 0; j < specs.size(); ++j) {
      if (i != j && specs[i].substr(1) == specs[j].substr(1) &&
          (specs[i][0] | 32) != (specs[j][0] | 32)) {
        return false;
      }
    }
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t count = data[0] % 6;
  if (size < 1 + count) return 0;
  std::string_view table(reinterpret_cast<const char*>(data) + 1 + count, size - 1 - count);
  std::vector<std::string> titles = title_fields(table);

  std::vector<std::string> specs;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t pick = data[1 + i];
    char letter = "kldKx"[pick % 5];
    std::size_t column = (pick / 5) % (titles.size() + 1);
    specs.push_back(letter + (column < titles.size() ? titles[column] : "\x01none"));
  }

  // Small reads and buffers, so that lines cross block boundaries and the buffers grow.
  MemoryRun run = condense_in_memory(table, specs, {.chunk = 1 + data[0] / 6u, .block = 16});
  // Rows walked from an index of whole reads give what rows read one line at a time give.
  const MemoryRun walked = condense_in_memory(table, specs);
  const MemoryRun plain = condense_in_memory(table, specs, {.indexed = false});
  for (const MemoryRun* other : {&walked, &plain}) {
    check(other->result == run.result && other->output == run.output &&
          other->fault.item == run.fault.item && other->fault.line == run.fault.line);
  }
  if (run.result != code::ok) return 0;
  check(run.output.size() >= 2 && run.output.ends_with("\r\n"));
  // One line per group, after the title row.
  std::vector<std::size_t> keys;
  for (const std::string& spec : specs) {
    if ((spec[0] | 32) == 'k') keys.push_back(column_of(titles, spec.substr(1)));
  }
  const auto lines =
      static_cast<std::size_t>(std::count(run.output.begin(), run.output.end(), '\n'));
  check(lines == 1 + group_count(table, keys));
  if (!stable(specs)) return 0;

  MemoryRun again = condense_in_memory(run.output, specs, {.block = 64});
  check(again.result == code::ok);
  check(again.output == run.output);

  for (const std::string& spec : specs) {
    if ((spec[0] | 32) != 'l') continue;
    const std::size_t column = column_of(titles, spec.substr(1));
    // Every group line holds its total, even where the group's first row lacks the column.
    check(column_sum(table, column) == column_sum(run.output, column));
  }
  return 0;
}
