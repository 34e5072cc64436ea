#include "parallel/range_value.hpp"

#include <algorithm>
#include <new>

#include "codes.hpp"
#include "summation/row_loop.hpp"

namespace {
constexpr std::size_t k_read_block = std::size_t{256} << 10;
// What a range reads past its end before reading whole blocks again.
constexpr std::uint64_t k_past_end = std::uint64_t{16} << 10;
constexpr std::size_t k_out_block = std::size_t{64} << 10;  // a range's output, on its way
}  // namespace

long RangeWorker::Source::read(char* buf, std::size_t size) {
  const std::uint64_t at = offset();
  if (at < end_) {
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, end_ - at));
  } else if (at - end_ < k_past_end) {
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, end_ + k_past_end - at));
  }
  return SourceFrom::read(buf, size);
}

bool RangeWorker::Sink::write(const char* data, std::size_t size) {
  if (size > room - std::min(room, bytes->size())) return false;
  try {
    bytes->append(data, size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

RangeWorker::RangeWorker(RandomSource& source, const RowPlan& plan, std::size_t longest,
                         std::size_t share)
    : plan_(plan),
      share_(share),
      source_(source, 0),
      // No larger than the longest line, or the buffer would hold longer ones ungrown.
      reader_(source_, std::min(k_read_block, longest)),
      writer_(sink_, k_out_block) {
  reader_.limit(longest);
  sink_.room = share;
}

void RangeWorker::compute(std::uint64_t from, std::uint64_t to, bool first, RangeValue& value) {
  value.has_lines = value.ended = value.changed = false;
  value.head.open = value.last.open = false;
  clear(value.head_part);
  value.output.clear();
  value.held = 0;
  RowsRead read;
  try {
    value.code = compute_lines(from, to, first, value, read);
  } catch (const std::bad_alloc&) {
    value.code = code::out_of_memory;
  }
  if (value.code != code::ok) {
    // Nothing of the value is wanted, nor kept in the reader for the next range to copy.
    reader_.forget(value.head.row);
    reader_.forget(value.last.row);
  }
  value.lines = read.lines;
  // A line cut by a 0x1A, or the last one of the file, may end the input as the range ends.
  value.ended = read.ended || reader_.ended();
  value.end = reader_.position();
}

int RangeWorker::compute_lines(std::uint64_t from, std::uint64_t to, bool first, RangeValue& value,
                               RowsRead& read) {
  source_.end_at(to);
  // The line that holds the byte before FROM is the range before's: it reads it to its end.
  reader_.seek(first ? from : from - 1);
  if (!first) {
    if (int got = reader_.skip_line(to); got <= 0) return got;
  }
  if (reader_.position() >= to) return code::ok;
  value.has_lines = true;
  value.first = reader_.position();
  sink_.bytes = &value.output;
  writer_.clear();
  const std::uint64_t written = writer_.written();
  int result = read_head(to, value, read);
  if (result == code::ok && value.changed) {
    result = condense_rows(reader_, plan_, to, value.last, writer_, read);
  }
  value.held = writer_.written() - written + value.head_part.reals.size() * sizeof(double);
  reader_.set_aside(value.head.row);
  follow_row(value.head);
  // A refused write: the output outgrew the range's share of memory.
  if (!writer_.flush() && result == code::ok) result = code::out_of_memory;
  return result;
}

namespace {
// What a range makes of the rows of its first group, which may have begun in a range before:
// they are added up apart (PartialTotals), to be joined to that group's totals by the thread
// that holds it. The first row of another group opens VALUE.last, and the rows from there are
// condensed as ever.
struct HeadRows {
  static constexpr int k_changed = 1;  // not a result code: the head's rows have ended
  const RowPlan& plan;
  LineReader& reader;
  OpenGroup& group;  // VALUE.head
  RangeValue& value;
  RowsRead& read;
  FieldList& scratch;
  std::size_t most_reals;  // the reals the head's share of memory holds

  template <int count, class Row>
  int join(const Row& row) {
    int added = add_to<count>(row.cells(), plan.sums, value.head_part, read);
    if (added == code::ok && value.head_part.reals.size() > most_reals) return code::out_of_memory;
    return added;
  }
  template <int count, class Row>
  int begin(const Row& row) {
    if (!group.open) {
      row.template open<count>(plan, reader, group, read.lines - 1);
      return code::ok;
    }
    // The first row of the range's own first group: its rows are condensed from here.
    value.changed = true;
    row.template open<count>(plan, reader, value.last, read.lines - 1);
    int added = add_to<count>(row.cells(), plan.sums, value.last.totals, read);
    return added == code::ok ? k_changed : added;
  }
};
}  // namespace

int RangeWorker::read_head(std::uint64_t to, RangeValue& value, RowsRead& read) {
  const HeadRows head{plan_, reader_, value.head, value, read, row_, share_ / sizeof(double)};
  const int result = take_rows(reader_, to, read, head);
  return result == HeadRows::k_changed ? code::ok : result;
}
