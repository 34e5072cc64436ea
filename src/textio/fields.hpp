#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "textio/cache_line.hpp"
#include "textio/simd_level.hpp"

// The fields of a line are its TAB-separated texts, numbered from 1. A TAB at the very end of
// a line ends the last field and opens no new one, so a condensed table reads back as it was
// written. An empty line has no field. Nothing is quoted or unescaped.

// LINE less the TAB that may end it: the line's fields joined by TABs.
inline std::string_view without_final_tab(std::string_view line) {
  if (!line.empty() && line.back() == '\t') line.remove_suffix(1);
  return line;
}

// The fields of one line in order, one at a time, none of them stored: for a line looked
// through once, such as the title row, which may be of any length.
class FieldWalk {
 public:
  explicit FieldWalk(std::string_view line) : rest_(without_final_tab(line)), done_(line.empty()) {}
  // Sets FIELD to the next field; false once there is none.
  bool next(std::string_view& field) {
    if (done_) return false;
    std::size_t tab = rest_.find('\t');
    field = rest_.substr(0, tab);
    done_ = tab == std::string_view::npos;
    if (!done_) rest_.remove_prefix(tab + 1);
    return true;
  }

 private:
  std::string_view rest_;
  bool done_;
};

// The first fields of one line, split once and then looked up by number.
class FieldList {
 public:
  // Splits LINE, keeping at most LIMIT fields: the rest of the line is not looked at. The
  // texts point into LINE and live as long as it does. LEVEL is the searches' (see
  // find_byte.hpp).
  template <SimdLevel level>
  void split(std::string_view line, std::size_t limit);
  // As split(), for a line whose first FIELDS fields (FIELDS <= LIMIT, FIELDS <= SAME.size())
  // are those of SAME's line, byte for byte, and end there or at a TAB: only the rest of the
  // line is looked at. SAME is another list.
  template <SimdLevel level>
  void split_from(std::string_view line, std::size_t limit, const FieldList& same,
                  std::size_t fields);

  // Takes the first COUNT fields of LINE from where each ends: field I at ENDS[I - 1] - FROM.
  // LINE has at least COUNT fields as split() finds them (the empty text after a final TAB
  // is none). The code of any level reads up to 3 entries of ENDS past COUNT.
  template <SimdLevel level>
  void take(std::string_view line, const std::uint16_t* ends, std::size_t from, std::size_t count);

  // Takes the fields of FROM, pointed at a copy of its line that starts at COPY.
  void copy_from(const FieldList& from, const char* copy);
  // Points the fields at a copy of the line that starts at COPY.
  void rebase(const char* copy) { base_ = copy; }

  // How many fields were kept.
  std::size_t size() const { return count_; }

  // The text of field INDEX; the empty text for a field the line lacks.
  std::string_view field_text(std::size_t index) const {
    if (index - 1 >= count_) return {};
    const std::size_t from = next_[index - 1];
    return {base_ + from, next_[index] - from - 1};
  }

  // Fields FIRST to LAST, both kept (LAST <= size()), with the TABs between them.
  std::string_view fields_text(std::size_t first, std::size_t last) const {
    const std::size_t from = next_[first - 1];
    return {base_ + from, next_[last] - from - 1};
  }

 private:
  // How many of next_ split_from() copies at once, with no loop: room for a few keys.
  static constexpr std::size_t k_copied = 4;

  // Makes room in next_ for the MOST fields wanted of LINE, or for as many as it has, and
  // returns the number that fit.
  std::size_t make_room(std::string_view line, std::size_t most);
  // Finds the fields of LINE after the COUNT already in next_, up to MOST.
  template <SimdLevel level>
  void split_on(std::string_view line, std::size_t count, std::size_t most);

  // next_[i] is where field i + 1 begins, one past the end of field i (as if every field,
  // the last too, were followed by a TAB); next_[0] is 0. Written every row; never fewer
  // than k_copied once in use, so that split_from() may copy that many.
  std::vector<std::size_t, CacheLineAllocator<std::size_t>> next_ =
      std::vector<std::size_t, CacheLineAllocator<std::size_t>>(k_copied);
  std::size_t count_ = 0;
  const char* base_ = nullptr;  // the line's first byte
};
