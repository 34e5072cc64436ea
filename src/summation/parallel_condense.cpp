#include "summation/parallel_condense.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "codes.hpp"
#include "platform/helper_thread.hpp"
#include "summation/group_keys.hpp"
#include "summation/partial_totals.hpp"
#include "textio/byte_buffer.hpp"
#include "textio/cache_line.hpp"
#include "textio/fields.hpp"
#include "textio/line_reader.hpp"
#include "textio/line_search.hpp"
#include "textio/text_writer.hpp"

namespace {
constexpr std::size_t k_rows_block = std::size_t{256} << 10;  // reads while condensing
// What a range reads past its end before reading whole blocks again (see RangeSource).
constexpr std::uint64_t k_past_end = std::uint64_t{16} << 10;
constexpr std::size_t k_out_block = std::size_t{64} << 10;  // a range's output, on its way
// The writer's own output goes straight to the file, in writes as large as one thread's.
constexpr std::size_t k_file_block = std::size_t{256} << 10;
// Where a range's work begins when it has none, or none was looked for.
constexpr std::uint64_t k_no_work = UINT64_MAX;

// What one range gives, beside its group lines: where its work began and ended, and the
// failure that ends the run there, if any.
struct RangeResult {
  int code = code::ok;
  int item = -1;  // the total at fault, with where its line begins
  std::uint64_t offset = 0;
  std::uint64_t begin = k_no_work;  // its first group's first row
  // Where the groups of its output end: a group's first row, UINT64_MAX at the input's end.
  // Before TO, the range's work was left unfinished there.
  std::uint64_t end = 0;
  // Or its rows all go on the group open where they begin: they are added up in PART, from
  // BEGIN, the range's first line, to END, the first line at or after its end; their real
  // values are its output.
  bool inside = false;
  PartialTotals part;
};

// Where the work of a range is found: at a group's first row, or by looking from its first
// line for the first row whose keys differ from those of the row before the range.
struct Start {
  enum Kind { group, look, none, read_error, too_far } kind;
  std::uint64_t offset = 0;
};

// Where the work of the range [FROM, TO) is found, FROM past DATA_START: at its first row that
// is not blank when no row before it is (group), or else by looking from the range's first
// line (look), with PREVIOUS_HEAD set to the last row before it that is not blank, up to the
// widest key column. None when the range holds no line start, nor a row that is not blank, or
// the input ends first; too_far when the row before is longer than LONGEST.
Start find_start(RandomSource& source, std::uint64_t data_start, std::uint64_t from,
                 std::uint64_t to, std::size_t widest_key, std::uint64_t longest, RowScanner& rows,
                 ByteBuffer& buf, std::string& head, std::string& previous_head) {
  const Found line = first_line(source, from, to, buf);
  if (line.kind != Found::at)
    return {line.kind == Found::read_error ? Start::read_error : Start::none};
  std::uint64_t at = 0;
  bool blank = true;
  // Its first row that is not blank: a range of blank lines has no work and looks back at
  // nothing, so a long run of them is looked through once, by the range after it.
  rows.seek(line.offset);
  while (blank) {
    int got = rows.next(widest_key, at, head, blank, to);
    if (got < 0) return {Start::read_error};
    if (got == 0 || at >= to) return {Start::none};
  }
  Found before = previous_row(source, data_start, at, buf, longest);
  if (before.kind == Found::none) return {Start::group, at};
  if (before.kind != Found::at) {
    return {before.kind == Found::read_error ? Start::read_error
            : before.kind == Found::too_far  ? Start::too_far
                                             : Start::none};
  }
  rows.seek(before.offset);
  std::uint64_t unused;
  if (rows.next(widest_key, unused, previous_head, blank) < 0) return {Start::read_error};
  return {Start::look, line.offset};
}

// The file from an offset on, as a range's reader reads it: up to the range's end, then a
// little past it, then in whole blocks again. A range's last group mostly ends a few rows past
// the range: a whole block read there would mostly be read again by the range after it.
class RangeSource : public SourceFrom {
 public:
  using SourceFrom::SourceFrom;
  void end_at(std::uint64_t end) { end_ = end; }
  long read(char* buf, std::size_t size) override {
    const std::uint64_t at = offset();
    if (at < end_) {
      size = static_cast<std::size_t>(std::min<std::uint64_t>(size, end_ - at));
    } else if (at - end_ < k_past_end) {
      size = static_cast<std::size_t>(std::min<std::uint64_t>(size, end_ + k_past_end - at));
    }
    return SourceFrom::read(buf, size);
  }

 private:
  std::uint64_t end_ = UINT64_MAX;
};

// Hands what a range writes to whichever sink it is pointed at.
class SinkSwitch : public ByteSink {
 public:
  bool write(const char* data, std::size_t size) override { return to->write(data, size); }
  ByteSink* to = nullptr;
};

// What a thread keeps from one range to the next, so that its buffers are made once. Its reader
// and writer change with every row: the worker has cache lines of its own.
class alignas(k_cache_line) RangeWorker {
 public:
  // A worker whose line buffer may hold LONGEST bytes at most (a longer line is as if memory
  // had run out), and whose output goes on in pieces of OUT_BLOCK bytes.
  RangeWorker(RandomSource& source, std::uint64_t data_start, const RowPlan& plan,
              std::size_t longest, std::size_t out_block)
      : source_(source),
        data_start_(data_start),
        plan_(plan),
        scanner_(source),
        rows_(source, data_start),
        reader_(rows_, k_rows_block, data_start),
        writer_(switch_, out_block),
        longest_(longest) {
    reader_.limit(longest);
  }

  // A helper's work: condenses the range [FROM, TO) into OUT, stopping at a group's first row
  // once MOST bytes are written, and at a group that goes on to PAUSE, which is left for the
  // writer. WRITTEN_END is where the groups written so far end, a group's first row: when it
  // is not before FROM, the range's work begins there and need not be looked for. A range whose
  // rows all go on the group open where it begins is added up instead (RangeResult::inside).
  // When memory runs out the result is code::out_of_memory, and OUT holds every group before
  // its end.
  RangeResult run(std::uint64_t from, std::uint64_t to, std::uint64_t written_end, ByteSink& out,
                  std::uint64_t most, std::uint64_t pause) {
    group_.open = false;
    rows_.end_at(to);
    return attempt(out, [&](RangeResult& result, RowsDone& done) {
      std::uint64_t begin = from;
      if (written_end >= from) {
        begin = written_end;
      } else if (from > data_start_) {
        Start start = find_start(source_, data_start_, from, to, plan_.keys.widest, longest_,
                                 scanner_, scan_, head_, previous_head_);
        if (start.kind == Start::look) {
          return look_from(start.offset, RowLimits{to, most, pause}, out, result, done);
        }
        if (start.kind != Start::group) {
          // A row before the start longer than this worker may read is the writer's to see.
          result.code = start.kind == Start::read_error ? code::input_read
                        : start.kind == Start::too_far  ? code::out_of_memory
                                                        : code::ok;
          return;
        }
        begin = start.offset;
      }
      condense_from(begin, RowLimits{to, most, pause}, result, done);
    });
  }

  // The writer's work: condenses from BEGIN, where the groups written so far end, up to the
  // first group that begins at TO or later, into OUT. A group that goes on to TO is held open
  // there (see holding()).
  RangeResult run_from(std::uint64_t begin, std::uint64_t to, ByteSink& out) {
    group_.open = false;
    rows_.end_at(to);
    return attempt(out, [&](RangeResult& result, RowsDone& done) {
      condense_from(begin, RowLimits{to, UINT64_MAX, to}, result, done);
    });
  }

  // Whether a group was left open when its rows paused, and where they go on.
  bool holding() const { return group_.open; }
  std::uint64_t paused() const { return group_.paused; }

  // Goes on with the group held open where its rows paused, then as run() does, up to the
  // first group that begins at STOP or later, pausing a group again at PAUSE.
  RangeResult go_on(std::uint64_t stop, std::uint64_t pause, ByteSink& out) {
    rows_.end_at(pause);
    return attempt(out, [&](RangeResult& result, RowsDone& done) {
      done.end = group_.start;
      go_to(group_.paused);
      condense(RowLimits{stop, UINT64_MAX, pause}, result, done);
    });
  }

  // Adds the rows of PART (a range inside the group held open, from where its rows paused to
  // END, with REALS its output) to that group's totals; its rows go on at END then. False,
  // nothing changed, when adding them one at a time would have failed on the way.
  bool add(const PartialTotals& part, const char* reals, std::uint64_t end) {
    if (!add_partial(part, plan_.sums, reals, group_.totals)) return false;
    group_.paused = end;
    return true;
  }

 private:
  // Does WORK with OUT as this worker's output, then flushes it, whatever the result.
  template <class Work>
  RangeResult attempt(ByteSink& out, Work work) {
    RangeResult result;
    RowsDone done;
    switch_.to = &out;
    writer_.clear();
    try {
      work(result, done);
    } catch (const std::bad_alloc&) {
      result.code = code::out_of_memory;
    }
    // What is left in the buffer belongs to this range: handed over now, whatever the result.
    if (!writer_.flush() && result.code == code::ok) result.code = code::output_write;
    // Once the input has ended, no later range has anything, whatever the file holds by then.
    result.end = done.ended ? UINT64_MAX : done.end;
    return result;
  }

  // A reader that stopped just there, at the end of the work before, goes on as it stands: a
  // long row at the boundary is read once.
  void go_to(std::uint64_t offset) {
    if (!standing_ || reader_.position() != offset) reader_.seek(offset);
    standing_ = false;
  }

  void condense_from(std::uint64_t begin, const RowLimits& limits, RangeResult& result,
                     RowsDone& done) {
    result.begin = done.end = begin;
    go_to(begin);
    condense(limits, result, done);
  }

  void condense(const RowLimits& limits, RangeResult& result, RowsDone& done) {
    SumFault fault;
    result.code = condense_rows(reader_, plan_, writer_, fault, limits, done, group_);
    standing_ = result.code == code::ok && !done.ended;
    result.item = fault.item;
    result.offset = fault.offset;
  }

  // Reads the rows from BEGIN, the range's first line, for the first whose keys differ from
  // those of the row before the range (previous_head_): the range's work begins there, and is
  // condensed within LIMITS. When no row before LIMITS.stop, the range's end, is one, they all
  // go on the group open at BEGIN: they are added up (RangeResult::inside), and their real
  // values, at most LIMITS.most_output bytes of them, written to OUT. Unless they are not all
  // rows to add, nor all read: a cell that is not a number, an overflow, a line too long or a
  // failed read, the input's end. RESULT then has no work: the writer reads them itself, and
  // fails where one thread does.
  void look_from(std::uint64_t begin, const RowLimits& limits, ByteSink& out, RangeResult& result,
                 RowsDone& done) {
    previous_.split(previous_head_, plan_.keys.widest);
    PartialTotals part;
    reals_.clear();
    bool adding = true;
    go_to(begin);
    std::uint64_t at;
    while ((at = reader_.position()) < limits.stop) {
      std::string_view line;
      if (reader_.read_line(line) <= 0) return;
      if (line.empty()) continue;
      row_.split(line, plan_.widest);
      if (!same_key(row_, previous_, plan_.keys)) {
        // The range's first group: the rows before it are the range before's to add.
        reader_.unread(line);
        standing_ = true;
        return condense_from(at, limits, result, done);
      }
      adding = adding && add_partial_row(row_, plan_.sums, part, reals_) &&
               reals_.size() <= limits.most_output / sizeof(double);
    }
    standing_ = true;
    if (!adding ||
        !out.write(reinterpret_cast<const char*>(reals_.data()), reals_.size() * sizeof(double)))
      return;
    result.begin = begin;
    result.inside = true;
    result.part = part;
    done.end = at;
  }

  RandomSource& source_;
  const std::uint64_t data_start_;
  const RowPlan& plan_;
  ByteBuffer scan_;
  std::string head_, previous_head_;
  RowScanner scanner_;
  RangeSource rows_;
  LineReader reader_;
  SinkSwitch switch_;
  TextWriter writer_;
  OpenGroup group_;
  FieldList previous_, row_;
  std::vector<double> reals_;
  const std::size_t longest_;
  bool standing_ = false;  // the reader stands where the work before ended, as read
};

// A helper's range's output, held in its slot until the writer takes it, up to ROOM bytes; a
// write past that, or one the memory cannot be had for, is refused.
class SlotSink : public ByteSink {
 public:
  SlotSink(std::string& bytes, std::size_t room) : bytes_(bytes), room_(room) {}
  bool write(const char* data, std::size_t size) override {
    if (size > room_ - std::min(room_, bytes_.size())) {
      refused = true;
      return false;
    }
    try {
      bytes_.append(data, size);
    } catch (const std::bad_alloc&) {
      refused = true;
      return false;
    }
    return true;
  }
  bool refused = false;

 private:
  std::string& bytes_;
  const std::size_t room_;
};

// The ranges' results as the helpers finish them, taken by the writer in file order; at most
// WINDOW of them are under way or waiting at a time, which bounds the
// memory they hold. The group lines of a range go into its slot's buffer, which the helper
// holding the range has to itself until it puts the result, and the writer then until it
// releases it.
class RangeQueue {
 public:
  RangeQueue(std::size_t count, std::size_t window) : count_(count), slots_(window) {}

  // The next range for a helper, once there is room for it; false when there is none left or
  // the run is over.
  bool take(std::size_t& index) {
    index = next_.fetch_add(1);
    std::unique_lock lock(mutex_);
    // Range INDEX takes the slot that range INDEX - window frees: only its release wakes it.
    slots_[index % slots_.size()].room.wait(
        lock, [&] { return stopped_ || index < released_ + slots_.size(); });
    return !stopped_ && index < count_;
  }
  std::string& bytes(std::size_t index) { return slots_[index % slots_.size()].bytes; }
  void put(std::size_t index, const RangeResult& result) {
    std::lock_guard lock(mutex_);
    Slot& slot = slots_[index % slots_.size()];
    slot.result = result;
    slot.full = true;
    ready_.notify_all();
  }
  // The result of range INDEX, the one after the last released, once it is there.
  RangeResult get(std::size_t index) {
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[index % slots_.size()];
    ready_.wait(lock, [&] { return slot.full; });
    return slot.result;
  }
  // Frees the slot of range INDEX, once written, for a later range; its buffer stays.
  void release(std::size_t index) {
    std::lock_guard lock(mutex_);
    Slot& slot = slots_[index % slots_.size()];
    slot.full = false;
    slot.bytes.clear();
    released_ = index + 1;
    slot.room.notify_all();
  }
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    for (Slot& slot : slots_) slot.room.notify_all();
  }

 private:
  struct Slot {
    RangeResult result;
    std::string bytes;
    bool full = false;
    std::condition_variable room;  // for the helper that is to take the slot next
  };
  const std::size_t count_;
  std::atomic<std::size_t> next_{0};
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Slot> slots_;
  std::size_t released_ = 0;
  bool stopped_ = false;
};

// The ranges of a table and where each one's bytes lie.
struct Ranges {
  std::uint64_t data_start, chunk;
  std::size_t count;
  std::uint64_t from(std::size_t index) const { return data_start + index * chunk; }
  std::uint64_t to(std::size_t index) const {
    return index + 1 == count ? UINT64_MAX : from(index) + chunk;
  }
};

// The writer's side of a run on helpers: the ranges in file order, as the helpers give them,
// each written once its work is known to begin where the groups before it end. What a helper
// left of its range, the writer does itself, straight into the output. It stops when the
// ranges are done, at the first failure in file order (in RESULT; code::out_of_memory when
// memory is short even for the writer's own work), or when no helper could start; GROUPS_END then
// says where the groups written end, and INDEX the range that holds that place.
struct HelpedRun {
  RandomSource& source;
  const RowPlan& rows;
  const ParallelPlan& plan;
  const Ranges& ranges;
  ByteSink& out;
  RangeWorker& alone;
  std::atomic<std::uint64_t>& groups_end;

  void run(std::size_t& index, RangeResult& result) {
    index = 0;
    const unsigned threads = std::max(1u, plan.threads);
    const std::size_t window = threads + 2;
    // The output a range may hold; past it, the rest of the range is the writer's. Enough for
    // a range whose groups are single rows, a little longer than the rows themselves.
    const std::uint64_t share =
        std::max<std::uint64_t>(plan.held_output / window, ranges.chunk + ranges.chunk / 4);
    std::unique_ptr<RangeQueue> queue;
    std::vector<std::unique_ptr<HelperThread>> helpers;
    try {
      queue = std::make_unique<RangeQueue>(ranges.count, window);
      auto work = [this, &queue, share] { help(*queue, share); };
      for (unsigned i = 0; i < threads; ++i) {
        helpers.push_back(std::make_unique<HelperThread>());
        if (!helpers.back()->start(work)) {
          helpers.pop_back();
          break;  // no more threads to be had: those that started do the work
        }
      }
    } catch (const std::bad_alloc&) {
      // Whatever did start works on; with nothing started, the writer does it all.
    }
    for (; !helpers.empty() && index < ranges.count; ++index) {
      const std::uint64_t to = ranges.to(index);
      std::uint64_t written_end = groups_end.load(std::memory_order_relaxed);
      RangeResult done = queue->get(index);
      if (alone.holding() ? alone.paused() >= to : written_end >= to) {
        // Inside a group already written, or past the input's end, or inside the row where the
        // group held open goes on: nothing of it is used.
        queue->release(index);
        continue;
      }
      if (alone.holding()) {
        if (done.inside && done.code == code::ok && done.begin == alone.paused() &&
            alone.add(done.part, queue->bytes(index).data(), done.end)) {
          queue->release(index);
          continue;
        }
        // The group ends in this range, or its rows here were not added up: the writer reads
        // them itself, on to where the helper's groups begin, if they do in this range.
        const bool groups = !done.inside && done.begin >= alone.paused() && done.begin < to;
        RangeResult mine = alone.go_on(groups ? done.begin : to, to, out);
        groups_end.store(mine.end, std::memory_order_release);
        if (mine.code != code::ok) {
          result = mine;
          break;
        }
        if (alone.holding() || mine.end >= to) {
          // Held open again at the range's end, or past it: the range is done.
          queue->release(index);
          if (mine.end == UINT64_MAX) {
            index = ranges.count;
            break;
          }
          continue;
        }
        written_end = mine.end;
      }
      if (done.inside || done.begin != written_end) {
        // Every range's work must begin where the groups before it end, so that each byte is
        // condensed once. Anything else means a helper that could not start, or a file changed
        // under the run: nothing of it is used, and the writer does it all.
        done = RangeResult();
        done.end = written_end;
      } else if (done.code == code::ok || done.code == code::out_of_memory) {
        const std::string& bytes = queue->bytes(index);
        if (!out.write(bytes.data(), bytes.size())) done.code = code::output_write;
      }
      if (done.code == code::out_of_memory || (done.code == code::ok && done.end < to)) {
        // A group that goes on past the range is held open there, for the next range's rows.
        done = alone.run_from(done.end, to, out);
      }
      groups_end.store(done.end, std::memory_order_release);
      if (done.code != code::ok) {
        result = done;
        break;
      }
      queue->release(index);
      if (done.end == UINT64_MAX) {
        index = ranges.count;
        break;
      }
    }
    if (queue) queue->stop();
    for (auto& helper : helpers) helper->join();
  }

  // A helper's loop. Every range taken gets a result, so that the writer never waits in vain.
  void help(RangeQueue& queue, std::uint64_t share) {
    std::unique_ptr<RangeWorker> worker;
    for (std::size_t index; queue.take(index);) {
      const std::uint64_t to = ranges.to(index);
      // A group that goes on for more than another range's length past the range is left to
      // the writer, which hands the rest of it to the ranges there.
      const std::uint64_t pause = to > UINT64_MAX - ranges.chunk ? UINT64_MAX : to + ranges.chunk;
      RangeResult done;
      std::string& bytes = queue.bytes(index);
      SlotSink slot(bytes, static_cast<std::size_t>(share) + k_out_block);
      try {
        if (!worker) {
          worker = std::make_unique<RangeWorker>(source, ranges.data_start, rows, plan.longest_row,
                                                 k_out_block);
        }
        done = worker->run(ranges.from(index), to, groups_end.load(std::memory_order_acquire), slot,
                           share, pause);
      } catch (const std::bad_alloc&) {
        done.code = code::out_of_memory;  // no worker: nothing begun
      }
      if (slot.refused) {
        // A line too long for the slot: all of the range is left to the writer.
        bytes.clear();
        done.code = code::ok;
        done.end = done.begin;
        done.inside = false;
      }
      queue.put(index, done);
    }
  }
};
}  // namespace

int condense_in_parallel(RandomSource& source, std::uint64_t data_start, std::uint64_t size,
                         const RowPlan& rows, ByteSink& out, SumFault& fault,
                         const ParallelPlan& plan, std::uint64_t& resume) {
  const std::uint64_t chunk = std::max<std::size_t>(plan.chunk, 1);
  const std::uint64_t data = size > data_start ? size - data_start : 0;
  // At least one range, which also reads whatever the file has grown by since.
  const Ranges ranges{
      data_start, chunk,
      static_cast<std::size_t>(std::max<std::uint64_t>(1, (data + chunk - 1) / chunk))};
  // Where the groups written so far end: the next group's first row, UINT64_MAX once the input
  // has ended. Helpers read it to skip looking for a start; only the writer moves it.
  std::atomic<std::uint64_t> groups_end{data_start};
  RangeResult result;
  try {
    RangeWorker alone(source, data_start, rows, SIZE_MAX, k_file_block);
    std::size_t index = 0;
    HelpedRun{source, rows, plan, ranges, out, alone, groups_end}.run(index, result);
    // No helper could start: the writer does it all.
    if (result.code == code::ok && index < ranges.count) {
      result = alone.run_from(groups_end.load(), UINT64_MAX, out);
    }
  } catch (const std::bad_alloc&) {
    result = RangeResult();
    result.code = code::out_of_memory;
  }
  if (result.code == code::out_of_memory) {
    resume = std::max(groups_end.load(), result.end);
    return result.code;
  }
  if (result.code != code::ok && result.item >= 0) {
    fault.item = result.item;
    fault.offset = result.offset;
    fault.line = line_at(source, result.offset);
  }
  return result.code;
}
