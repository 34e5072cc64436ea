#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// The fields of a line are its TAB-separated texts, numbered from 1. A TAB at the very end of
// a line ends the last field and opens no new one, so a condensed table reads back as it was
// written. An empty line has no field. Nothing is quoted or unescaped.

// Walks the fields of a line in order without storing them.
class FieldCursor {
 public:
  explicit FieldCursor(std::string_view line);
  // Sets FIELD to the next field; false when there is none left.
  bool next(std::string_view& field);

 private:
  std::string_view rest_;
  bool done_;
};

// The first fields of one line, split once and then looked up by number.
class FieldList {
 public:
  // Splits LINE, keeping at most LIMIT fields: the rest of the line is not looked at. The
  // views point into LINE and live as long as it does.
  void split(std::string_view line, std::size_t limit);

  // Takes the fields of FROM, pointed at a copy of its line that starts at COPY.
  void copy_from(const FieldList& from, const char* copy);

  // How many fields were kept.
  std::size_t size() const { return count_; }

  // The text of field INDEX; the empty text for a field the line lacks.
  std::string_view field_text(std::size_t index) const {
    return index - 1 < count_ ? slots_[index - 1] : std::string_view{};
  }

  // The part of the line that split did not look at: what follows the TAB after the last kept
  // field, or the whole line when none was kept. Its fields are the line's further fields.
  std::string_view rest() const { return rest_; }

 private:
  std::vector<std::string_view> slots_;  // grows to the most fields kept, never shrinks
  std::size_t count_ = 0;
  const char* base_ = nullptr;  // the line's first byte
  std::string_view rest_;
};
