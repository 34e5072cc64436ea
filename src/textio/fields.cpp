#include "textio/fields.hpp"

#include <algorithm>
#include <cstring>

#include "textio/find_byte.hpp"
#include "textio/simd_code.hpp"

std::size_t FieldList::make_room(std::string_view line, std::size_t most) {
  // A field takes at least its TAB, so a line has at most one field per byte, plus one. Room
  // is made for the fields the line really has: a long line of few fields costs little.
  most = std::min(most, line.size() + 1);
  if (next_.size() <= most) {
    auto tabs = static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t'));
    most = std::min(most, tabs + 1);
    if (next_.size() <= most) next_.resize(std::max(most + 1, k_copied));
  }
  return most;
}

template <SimdLevel level>
void FieldList::split_on(std::string_view line, std::size_t count, std::size_t most) {
  std::size_t* next = next_.data();
  const char* base = line.data();
  const char* end = base + without_final_tab(line).size();
  const char* from = base + next[count];
  bool full = count == most || from > end;
  if (!full) {
    full = each_byte<level>(from, end, '\t', [&](const char* tab) {
      next[++count] = static_cast<std::size_t>(tab - base) + 1;
      return count == most;
    });
    if (!full) next[++count] = static_cast<std::size_t>(end - base) + 1;
  }
  count_ = count;
}

template <SimdLevel level>
void FieldList::split(std::string_view line, std::size_t limit) {
  base_ = line.data();
  count_ = 0;
  if (line.empty() || limit == 0) return;
  const std::size_t most = make_room(line, limit);
  next_[0] = 0;
  split_on<level>(line, 0, most);
}

template <SimdLevel level>
void FieldList::split_from(std::string_view line, std::size_t limit, const FieldList& same,
                           std::size_t fields) {
  base_ = line.data();
  const std::size_t most = make_room(line, limit);
  // A few fields as one block, whatever follows them there: a loop or a call to memmove
  // would cost more than the split they spare.
  if (fields < k_copied) {
    std::memcpy(next_.data(), same.next_.data(), k_copied * sizeof(std::size_t));
  } else {
    std::copy_n(same.next_.data(), fields + 1, next_.data());
  }
  split_on<level>(line, fields, most);
}

template <SimdLevel level>
void FieldList::take(std::string_view line, const std::uint16_t* ends, std::size_t from,
                     std::size_t count) {
  if (next_.size() <= count + 4) next_.resize(std::max(count + 5, k_copied));
  std::size_t* next = next_.data();
  next[0] = 0;
  // Four at a time: a few fields, not worth a loop for the last of them.
  for (std::size_t i = 0; i < count; i += 4) SimdCode<level>::offsets(next + 1 + i, ends + i, from);
  count_ = count;
  base_ = line.data();
}

// The splits of every level this build holds; the row loop's are inlined into it.
template void FieldList::split<SimdLevel::portable>(std::string_view, std::size_t);
template void FieldList::take<SimdLevel::portable>(std::string_view, const std::uint16_t*,
                                                   std::size_t, std::size_t);
template void FieldList::split_from<SimdLevel::portable>(std::string_view, std::size_t,
                                                         const FieldList&, std::size_t);
#if defined(RUVENKAL_SSE2)
template void FieldList::split<SimdLevel::sse2>(std::string_view, std::size_t);
template void FieldList::take<SimdLevel::sse2>(std::string_view, const std::uint16_t*, std::size_t,
                                               std::size_t);
template void FieldList::split_from<SimdLevel::sse2>(std::string_view, std::size_t,
                                                     const FieldList&, std::size_t);
#endif
#if defined(RUVENKAL_AVX2)
template void FieldList::split<SimdLevel::avx2>(std::string_view, std::size_t);
template void FieldList::take<SimdLevel::avx2>(std::string_view, const std::uint16_t*, std::size_t,
                                               std::size_t);
template void FieldList::split_from<SimdLevel::avx2>(std::string_view, std::size_t,
                                                     const FieldList&, std::size_t);
#endif

void FieldList::copy_from(const FieldList& from, const char* copy) {
  if (from.count_ > 0) {
    if (next_.size() <= from.count_) next_.resize(std::max(from.count_ + 1, k_copied));
    std::copy_n(from.next_.data(), from.count_ + 1, next_.data());
  }
  count_ = from.count_;
  base_ = copy;
}
