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
  if (next_.size() <= most) {
    auto tabs = static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t'));
    most = std::min(most, tabs + 1);
    if (next_.size() <= most) next_.resize(most + 1);
  }
  std::size_t* next = next_.data();
  next[0] = 0;
  std::size_t count = 0;
  const char* base = line.data();
  const char* end = base + without_final_tab(line).size();
  bool full = each_byte(base, end, '\t', [&](const char* tab) {
    next[++count] = static_cast<std::size_t>(tab - base) + 1;
    return count == most;
  });
  if (!full) next[++count] = static_cast<std::size_t>(end - base) + 1;
  count_ = count;
}

void FieldList::copy_from(const FieldList& from, const char* copy) {
  if (from.count_ > 0) {
    if (next_.size() <= from.count_) next_.resize(from.count_ + 1);
    std::copy_n(from.next_.data(), from.count_ + 1, next_.data());
  }
  count_ = from.count_;
  base_ = copy;
}
