#include "textio/fields.hpp"

#include "textio/find_byte.hpp"

namespace {
std::string_view without_final_tab(std::string_view line) {
  if (!line.empty() && line.back() == '\t') line.remove_suffix(1);
  return line;
}
}  // namespace

FieldCursor::FieldCursor(std::string_view line)
    : rest_(without_final_tab(line)), done_(line.empty()) {}

bool FieldCursor::next(std::string_view& field) {
  if (done_) return false;
  const char* tab = find_byte(rest_.data(), rest_.data() + rest_.size(), '\t');
  if (tab == rest_.data() + rest_.size()) {
    field = rest_;
    done_ = true;
    return true;
  }
  std::size_t size = static_cast<std::size_t>(tab - rest_.data());
  field = rest_.substr(0, size);
  rest_.remove_prefix(size + 1);
  return true;
}

void FieldList::split(std::string_view line, std::size_t limit) {
  base_ = line.data();
  fields_.clear();
  if (line.empty() || limit == 0) return;
  const char* start = line.data();  // of the current field
  const char* end = start + without_final_tab(line).size();
  bool full = each_byte(start, end, '\t', [&](const char* tab) {
    fields_.emplace_back(start, static_cast<std::size_t>(tab - start));
    start = tab + 1;
    return fields_.size() == limit;
  });
  if (!full) fields_.emplace_back(start, static_cast<std::size_t>(end - start));
}

void FieldList::rebase(const char* copy) {
  for (auto& field : fields_) field = {copy + (field.data() - base_), field.size()};
  base_ = copy;
}
