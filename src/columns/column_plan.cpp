#include "columns/column_plan.hpp"

#include <limits>

#include "codes.hpp"
#include "columns/column_spec.hpp"
#include "columns/title_row.hpp"
#include "textio/fields.hpp"

int plan_columns(LineReader& reader, std::span<const std::string_view> specs,
                 std::span<const std::string> typed, std::string& title_row, ColumnTable& table) {
  if (int result = read_title_row(reader, title_row)) return result;
  FieldList titles;
  titles.split(title_row, std::numeric_limits<std::size_t>::max());
  for (std::size_t i = 0; i < specs.size(); ++i) {
    std::string_view typed_spec = i < typed.size() ? std::string_view(typed[i]) : "";
    if (int result = resolve_column_spec(specs[i], typed_spec, titles, table)) return result;
  }
  return code::ok;
}
