#include "textio/fields.hpp"

#include <algorithm>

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
  count_ = 0;
  rest_ = line;
  if (line.empty() || limit == 0) return;
  // A field takes at least its TAB, so a line has at most one field per byte, plus one.
  std::size_t most = std::min(limit, line.size() + 1);
  if (slots_.size() < most) slots_.resize(most);
  // Locals, not members: a store through SLOT could otherwise be taken to change them.
  std::string_view* slot = slots_.data();
  std::size_t count = 0;
  const char* start = line.data();  // of the current field
  const char* end = start + without_final_tab(line).size();
  bool full = each_byte(start, end, '\t', [&](const char* tab) {
    slot[count++] = {start, static_cast<std::size_t>(tab - start)};
    start = tab + 1;
    return count == most;
  });
  if (full) {
    rest_ = {start, static_cast<std::size_t>(line.data() + line.size() - start)};
  } else {
    slot[count++] = {start, static_cast<std::size_t>(end - start)};
    rest_ = {};
  }
  count_ = count;
}

void FieldList::copy_from(const FieldList& from, const char* copy) {
  if (slots_.size() < from.count_) slots_.resize(from.count_);
  auto moved = [&](std::string_view field) {
    return std::string_view(copy + (field.data() - from.base_), field.size());
  };
  for (std::size_t i = 0; i < from.count_; ++i) slots_[i] = moved(from.slots_[i]);
  count_ = from.count_;
  base_ = copy;
  rest_ = from.rest_.empty() ? std::string_view{} : moved(from.rest_);
}
