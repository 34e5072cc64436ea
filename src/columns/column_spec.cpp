#include "columns/column_spec.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "codes.hpp"
#include "textio/encodings.hpp"
#include "textio/fields.hpp"

namespace {
constexpr std::string_view k_byte_order_mark = "\xef\xbb\xbf";

// The leftmost field of TITLE_ROW for which MATCH(cell) holds, as column number and title
// text; 0 for none. The first title is also tried without a UTF-8 byte order mark that may
// begin the row, as an editor that writes one shows it.
template <typename Match>
int find_leftmost(std::string_view title_row, Match&& match, std::string_view& found) {
  FieldWalk titles(title_row);
  std::string_view cell;
  // Columns are numbered in an int, as far as one goes.
  for (int column = 1; column < std::numeric_limits<int>::max() && titles.next(cell); ++column) {
    if (match(cell)) {
      found = cell;
      return column;
    }
    if (column == 1 && cell.starts_with(k_byte_order_mark) &&
        match(cell.substr(k_byte_order_mark.size()))) {
      found = cell.substr(k_byte_order_mark.size());
      return 1;
    }
  }
  return 0;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The character that C and its JIS or CP932 look-alike both read as: the pairs that one
// converter maps a Shift_JIS code to and another converter, or an input method, types.
char32_t fold_lookalike(char32_t c) {
  switch (c) {
    case 0x301c:
      return 0xff5e;  // WAVE DASH, FULLWIDTH TILDE
    case 0x2212:
      return 0xff0d;  // MINUS SIGN, FULLWIDTH HYPHEN-MINUS
    case 0x2016:
      return 0x2225;  // DOUBLE VERTICAL LINE, PARALLEL TO
    case 0x2014:
      return 0x2015;  // EM DASH, HORIZONTAL BAR
    case 0x00a2:
      return 0xffe0;  // CENT SIGN
    case 0x00a3:
      return 0xffe1;  // POUND SIGN
    case 0x00ac:
      return 0xffe2;  // NOT SIGN
    case 0x00a5:
      return 0x005c;  // YEN SIGN, the Japanese reading of 0x5C
    case 0x203e:
      return 0x007e;  // OVERLINE, the Japanese reading of 0x7E
    default:
      return c;
  }
}

void fold_lookalikes(std::u32string& chars) {
  std::transform(chars.begin(), chars.end(), chars.begin(), fold_lookalike);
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
  int column = find_leftmost(
      title_row, [title](std::string_view cell) { return cell == title; }, found);
  if (column == 0 && !typed.empty() && !is_ascii(typed_title)) {
    // A title typed on a UTF-8 terminal, say, for a Shift_JIS title row: the same characters,
    // whichever of their codes either side chose.
    std::u32string wanted, chars;
    if (decode_utf8(typed_title, wanted)) {
      fold_lookalikes(wanted);
      auto same_characters = [&wanted, &chars](std::string_view cell) {
        if (!decode_cp932(cell, chars)) return false;
        fold_lookalikes(chars);
        return chars == wanted;
      };
      column = find_leftmost(title_row, same_characters, found);
    }
  }
  if (column == 0) return code::column_missing;
  if (letter == 'k') {
    table.key_columns[table.key_count++] = column;
  } else {
    SumItem& item = table.sum_items[table.sum_count++];
    item.column = column;
    item.kind = letter == 'l' ? SumKind::integer : SumKind::real;
    item.title = found;
    item.typed_title = typed_title;
  }
  return code::ok;
}
