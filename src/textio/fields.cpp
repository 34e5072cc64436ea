#include "textio/fields.hpp"

#include <algorithm>

#include "textio/find_byte.hpp"

void FieldList::split(std::string_view line, std::size_t limit) {
  base_ = line.data();
  count_ = 0;
  if (line.empty() || limit == 0) return;
  // A field takes at least its TAB, so a line has at most one field per byte, plus one. Room
  // is made for the fields the line really has: a long line of few fields costs little.
  std::size_t most = std::min(limit, line.size() + 1);
  if (slots_.size() < most) {
    auto tabs = static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t'));
    most = std::min(most, tabs + 1);
    if (slots_.size() < most) slots_.resize(most);
  }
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
  if (!full) slot[count++] = {start, static_cast<std::size_t>(end - start)};
  count_ = count;
}

void FieldList::copy_from(const FieldList& from, const char* copy) {
  if (slots_.size() < from.count_) slots_.resize(from.count_);
  for (std::size_t i = 0; i < from.count_; ++i) {
    std::string_view field = from.slots_[i];
    slots_[i] = std::string_view(copy + (field.data() - from.base_), field.size());
  }
  count_ = from.count_;
  base_ = copy;
}
