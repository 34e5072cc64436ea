#include "columns/column_spec.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "codes.hpp"
#include "platform/platform.hpp"
#include "textio/fields.hpp"

namespace {
constexpr std::string_view k_byte_order_mark = "\xef\xbb\xbf";

// The leftmost field of TITLE_ROW whose text is TITLE, as column number and title text; 0 for
// none. The first title matches as it stands or without a UTF-8 byte order mark that may begin
// the row, as an editor that writes one shows it.
int find_column(std::string_view title_row, std::string_view title, std::string_view& found) {
  FieldWalk titles(title_row);
  if (!titles.next(found)) return 0;
  if (found != title && found.starts_with(k_byte_order_mark) &&
      found.substr(k_byte_order_mark.size()) == title) {
    found.remove_prefix(k_byte_order_mark.size());
  }
  if (found == title) return 1;
  // Columns are numbered in an int, as far as one goes.
  for (int column = 2; column < std::numeric_limits<int>::max() && titles.next(found); ++column) {
    if (found == title) return column;
  }
  return 0;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
}  // namespace

int resolve_column_spec(std::string_view spec, std::string_view typed, std::string_view title_row,
                        ColumnTable& table) {
  if (table.key_count >= k_max_keys || table.sum_count >= k_max_sums) return code::spec_full;
  char letter = spec.empty() ? '\0' : spec.front();
  if (letter == 'K' || letter == 'L' || letter == 'D') letter = static_cast<char>(letter + 32);
  if (letter != 'k' && letter != 'l' && letter != 'd') return code::spec_letter;
  std::string_view title = spec.substr(1);
  std::string_view typed_title = typed.empty() ? title : typed.substr(1);
  std::string_view found;
  int column = find_column(title_row, title, found);
  if (column == 0 && !typed.empty() && !is_ascii(typed_title)) {
    // A title typed on a UTF-8 terminal, say, for a Shift_JIS title row.
    std::string cp932;
    if (platform::to_cp932(typed_title, cp932)) column = find_column(title_row, cp932, found);
  }
  if (column == 0) return code::column_missing;
  if (letter == 'k') {
    table.key_columns[table.key_count++] = column;
  } else {
    SumItem& item = table.sum_items[table.sum_count++];
    item.column = column;
    item.kind = letter;
    item.title = found;
    item.typed_title = typed_title;
  }
  return code::ok;
}
