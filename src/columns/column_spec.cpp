#include "columns/column_spec.hpp"

#include "codes.hpp"

namespace {
// The number of the leftmost of TITLES whose text is TITLE, or 0.
int find_column(const FieldList& titles, std::string_view title) {
  for (std::size_t column = 1; column <= titles.size(); ++column) {
    if (titles.field_text(column) == title) return static_cast<int>(column);
  }
  return 0;
}
}  // namespace

int resolve_column_spec(std::string_view spec, const FieldList& titles, ColumnTable& table) {
  if (table.key_count >= k_max_keys || table.sum_count >= k_max_sums) return code::spec_full;
  char letter = spec.empty() ? '\0' : spec.front();
  if (letter == 'K' || letter == 'L' || letter == 'D') letter = static_cast<char>(letter + 32);
  if (letter != 'k' && letter != 'l' && letter != 'd') return code::spec_letter;
  std::string_view title = spec.substr(1);
  int column = find_column(titles, title);
  if (column == 0) return code::column_missing;
  if (letter == 'k') {
    table.key_columns[table.key_count++] = column;
  } else {
    SumItem& item = table.sum_items[table.sum_count++];
    item.column = column;
    item.kind = letter;
    item.title = title;
  }
  return code::ok;
}
