/*
 * Reads the title row first, since each specification is looked up in its kept text, which leaves
 * READER at the first data row.
 */
#include "columns/column_plan.hpp"

#include "codes.hpp"
#include "columns/column_spec.hpp"
#include "columns/title_row.hpp"

int plan_columns(LineReader& reader, std::span<const std::string_view> specs,
                 std::span<const std::string> typed, KeptLine& title_row, ColumnTable& table) {
  if (int result = read_title_row(reader, title_row)) return result;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    // TYPED may be shorter than SPECS; the missing ones count as empty.
    std::string_view typed_spec = i < typed.size() ? std::string_view(typed[i]) : "";
    if (int result = resolve_column_spec(specs[i], typed_spec, title_row.text, table)) {
      return result;
    }
  }
  return code::ok;
}
