#include "textio/fields.hpp"

#include <cstring>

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
  auto* tab = static_cast<const char*>(std::memchr(rest_.data(), '\t', rest_.size()));
  if (tab == nullptr) {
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
  FieldCursor cursor(line);
  std::string_view field;
  while (fields_.size() < limit && cursor.next(field)) fields_.push_back(field);
}

void FieldList::rebase(const char* copy) {
  for (auto& field : fields_) field = {copy + (field.data() - base_), field.size()};
  base_ = copy;
}
