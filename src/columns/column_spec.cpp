#include "columns/column_spec.hpp"

#include "textio/codes.hpp"
#include "textio/fields.hpp"

namespace {
// The number of the leftmost field of TITLE_ROW whose text is TITLE, or 0.
int find_column(std::string_view title_row, std::string_view title) {
  FieldCursor cursor(title_row);
  std::string_view field;
  for (int column = 1; cursor.next(field); ++column) {
    if (field == title) return column;
  }
  return 0;
}
}  // namespace

int resolve_column_spec(std::string_view spec, std::string_view title_row, ColumnTable& table) {
  if (table.key_count >= k_max_keys || table.sum_count >= k_max_sums) return code::spec_full;
  char letter = spec.empty() ? '\0' : spec.front();
  if (letter == 'K' || letter == 'L' || letter == 'D') letter = static_cast<char>(letter + 32);
  if (letter != 'k' && letter != 'l' && letter != 'd') return code::spec_letter;
  std::string_view title = spec.substr(1);
  int column = find_column(title_row, title);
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
