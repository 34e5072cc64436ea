/*
 * Extends the output range by range, either from a value computed beforehand or by reading the
 * rows, and both ways advance the same open group, position and line count. A value's first group
 * merges into the open one or replaces it; its finished output and last group then follow.
 */
#include "parallel/fold.hpp"

#include <new>

#include "codes.hpp"

Fold::Fold(LineReader& reader, const RowPlan& plan, TextWriter& out, std::int64_t lines)
    : reader_(reader), plan_(plan), out_(out), at_(reader.position()), lines_(lines) {
  group_.start = at_;
  group_.line = lines_;
}

int Fold::read_to(std::uint64_t to) {
  if (ended_ || at_ >= to) return code::ok;
  // Joining a value moves at_ but not the reader, which must then catch up.
  if (reader_.position() != at_ && !reader_.seek(at_)) return code::input_read;
  RowsRead read;
  read.lines = lines_;
  int result;
  try {
    result = condense_rows(reader_, plan_, to, group_, out_, read);
  } catch (const std::bad_alloc&) {
    result = code::out_of_memory;
  }
  at_ = reader_.position();
  lines_ = read.lines;
  ended_ = read.ended || reader_.ended();
  fault_ = read.fault;
  return result;
}

int Fold::start_over() {
  reader_.forget(group_.row);
  // The swap frees the row's storage at once; clearing could keep its capacity.
  ByteBuffer().swap(group_.row.storage);
  group_.open = false;
  at_ = group_.start;
  lines_ = group_.line;
  ended_ = false;
  return reader_.seek_afresh(at_) ? code::ok : code::input_read;
}

int Fold::join(RangeValue* value, std::uint64_t to) {
  if (ended_ || at_ >= to) return code::ok;
  const bool fits =
      value != nullptr && value->code == code::ok && value->has_lines && value->first == at_;
  if (!fits) return read_instead(to);
  if (value->head.open) {
    if (group_.open && same_key(value->head.fields, group_.fields, plan_.keys)) {
      if (!::join(value->head_part, plan_.sums, group_.totals)) return read_instead(to);
    } else {
      // Joined aside first: on failure nothing is written and read_instead() still finds the old
      // group open.
      Totals totals;
      open_totals(totals);
      if (!::join(value->head_part, plan_.sums, totals)) return read_instead(to);
      close_group(group_, plan_, out_);
      take_over(value->head);
      group_.totals = totals;
    }
    if (value->changed) {
      close_group(group_, plan_, out_);
      out_.put(value->output);
      take_over(value->last);
    }
  }
  at_ = value->end;
  lines_ += value->lines;
  ended_ = value->ended;
  return out_.failed() ? code::output_write : code::ok;
}

int Fold::read_instead(std::uint64_t to) {
  ++read_;
  return read_to(to);
}

void Fold::take_over(OpenGroup& group) {
  move_group(group, group_);
  group_.line += lines_;  // counted from the range's start
}

void Fold::finish() { close_group(group_, plan_, out_); }
