#include "summation/parallel_condense.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "codes.hpp"
#include "platform/platform.hpp"
#include "summation/group_keys.hpp"
#include "textio/fields.hpp"
#include "textio/line_reader.hpp"
#include "textio/text_writer.hpp"

namespace {
constexpr char k_end_of_text = '\x1a';
// Looking for a line end, reads start small, since lines are mostly short, and grow to this.
constexpr std::size_t k_scan_block = std::size_t{64} << 10;
constexpr std::size_t k_first_scan = std::size_t{4} << 10;
constexpr std::size_t k_find_block = std::size_t{16} << 10;   // reads while looking for a start
constexpr std::size_t k_rows_block = std::size_t{256} << 10;  // reads while condensing
constexpr std::size_t k_out_block = std::size_t{64} << 10;    // a range's output, on its way

// Where a range's work begins, when it has any.
struct Start {
  enum Kind { at, none, input_end, read_error } kind;
  std::uint64_t offset = 0;
};

// The first line that begins in [FROM, TO), FROM past the first data row: the byte after the
// first LF in [FROM - 1, TO - 1). A 0x1A before it ends the input there.
Start first_line(RandomSource& source, std::uint64_t from, std::uint64_t to, char* buf) {
  std::size_t block = k_first_scan;
  for (std::uint64_t at = from - 1; at < to - 1; block = std::min(2 * block, k_scan_block)) {
    auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block, to - 1 - at));
    long got = source.read_at(buf, want, at);
    if (got < 0) return {Start::read_error};
    if (got == 0) return {Start::none};
    auto size = static_cast<std::size_t>(got);
    const auto* lf = static_cast<const char*>(std::memchr(buf, '\n', size));
    std::size_t looked = lf != nullptr ? static_cast<std::size_t>(lf - buf) + 1 : size;
    if (std::memchr(buf, k_end_of_text, looked) != nullptr) return {Start::input_end};
    if (lf != nullptr) return {Start::at, at + looked};
    at += size;
  }
  return {Start::none};
}

// Reads the SIZE bytes at OFFSET, which the source holds, into BUF.
bool read_fully(RandomSource& source, char* buf, std::size_t size, std::uint64_t offset) {
  for (std::size_t done = 0; done < size;) {
    long got = source.read_at(buf + done, size - done, offset + done);
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// The start of the last row before the line at LINE (past DATA_START) that is not blank: a
// line of CRs only is blank, as the line reader gives it. None when every line before is
// blank; the end of the input when a 0x1A stands between that row and LINE.
Start previous_row(RandomSource& source, std::uint64_t data_start, std::uint64_t line, char* buf) {
  for (std::uint64_t end = line - 1;;) {  // the LF that ends the line looked at
    std::uint64_t begin = data_start;
    bool blank = true;
    std::size_t block = k_first_scan;
    for (std::uint64_t at = end; at > data_start && begin == data_start;
         block = std::min(2 * block, k_scan_block)) {
      auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block, at - data_start));
      if (!read_fully(source, buf, want, at - want)) return {Start::read_error};
      at -= want;
      for (std::size_t i = want; i-- > 0;) {
        char c = buf[i];
        if (c == '\n') {
          begin = at + i + 1;
          break;
        }
        if (c == k_end_of_text) return {Start::input_end};
        if (c != '\r') blank = false;
      }
    }
    if (!blank) return {Start::at, begin};
    if (begin == data_start) return {Start::none};
    end = begin - 1;
  }
}

// The start of the row at ROW, CRs dropped, as far as its field LIMIT ends (its LF, or the TAB
// after that field), into KEPT: enough to compare its keys without holding a row of any
// length. False on a read failure.
bool read_row_start(RandomSource& source, std::uint64_t row, std::size_t limit, char* buf,
                    std::string& kept) {
  kept.clear();
  if (limit == 0) return true;
  std::size_t tabs = 0;
  std::size_t block = k_first_scan;
  for (std::uint64_t at = row;; block = std::min(2 * block, k_scan_block)) {
    long got = source.read_at(buf, block, at);
    if (got < 0) return false;
    if (got == 0) return true;
    for (long i = 0; i < got; ++i) {
      char c = buf[i];
      if (c == '\n') return true;
      if (c == '\r') continue;
      kept += c;
      if (c == '\t' && ++tabs == limit) return true;
    }
    at += static_cast<std::uint64_t>(got);
  }
}

// Where the work of the range [FROM, TO) begins: its first row whose keys differ from those
// of the row before it, or the first row of the table.
Start find_start(RandomSource& source, std::uint64_t data_start, std::uint64_t from,
                 std::uint64_t to, const ColumnTable& table, char* buf) {
  Start line = first_line(source, from, to, buf);
  if (line.kind != Start::at) return line;
  Start before = previous_row(source, data_start, line.offset, buf);
  if (before.kind == Start::input_end || before.kind == Start::read_error) return before;
  const bool has_before = before.kind == Start::at;
  const std::size_t limit = widest_key(table);
  std::string kept;
  FieldList previous, row;
  KeyTexts keys;
  if (has_before) {
    if (!read_row_start(source, before.offset, limit, buf, kept)) return {Start::read_error};
    previous.split(kept, limit);
    take_keys(previous, table, keys);
  }
  SourceFrom bytes(source, line.offset);
  LineReader reader(bytes, k_find_block, line.offset);
  std::string_view text;
  for (;;) {
    const std::uint64_t at = reader.position();
    if (at >= to) return {Start::none};
    int got = reader.read_line(text);
    if (got < 0) return {Start::read_error};
    if (got == 0) return {reader.cut() ? Start::input_end : Start::none};
    if (text.empty()) continue;
    if (!has_before) return {Start::at, at};
    row.split(text, limit);
    if (!same_key(row, keys, table)) return {Start::at, at};
  }
}

// What one range gives, beside its group lines: the failure that ends the run there, if any.
struct RangeResult {
  int code = code::ok;
  bool input_end = false;  // the range reached the 0x1A that ends the input
  int item = -1;           // the total at fault, with where its line begins
  std::uint64_t offset = 0;
  std::uint64_t end = 0;  // where its groups end: a group's first row, or the input's end
};

// Appends to whichever string it is pointed at.
class AppendSink : public ByteSink {
 public:
  bool write(const char* data, std::size_t size) override {
    bytes->append(data, size);
    return true;
  }
  std::string* bytes = nullptr;
};

// What a thread keeps from one range to the next, so that its buffers are made once.
class RangeWorker {
 public:
  RangeWorker(RandomSource& source, std::uint64_t data_start, const ColumnTable& table)
      : source_(source),
        data_start_(data_start),
        table_(table),
        scan_(k_scan_block),
        rows_(source, data_start),
        reader_(rows_, k_rows_block, data_start),
        writer_(sink_, k_out_block) {}

  // Condenses the range [FROM, TO) into BYTES. KNOWN is where the groups of the ranges before
  // it that are written end, a group's first row: the first one at or after FROM, when FROM
  // is not past it, so that a range inside one long group need not look for a start.
  RangeResult run(std::uint64_t from, std::uint64_t to, std::uint64_t known, std::string& bytes) {
    RangeResult result;
    std::uint64_t begin = from;
    if (known >= to) return result;
    if (known >= from) {
      begin = known;
    } else if (from > data_start_) {
      Start start = find_start(source_, data_start_, from, to, table_, scan_.data());
      if (start.kind != Start::at) {
        result.code = start.kind == Start::read_error ? code::input_read : code::ok;
        result.input_end = start.kind == Start::input_end;
        return result;
      }
      begin = start.offset;
    }
    rows_.seek(begin);
    reader_.restart(begin);
    sink_.bytes = &bytes;
    ColumnTable totals = table_;
    SumFault fault;
    RowRange range;
    range.stop = to;
    result.code = condense_rows(reader_, totals, writer_, fault, range);
    // What is left in the buffer belongs to this range: handed over now, whatever the result.
    if (!writer_.flush() && result.code == code::ok) result.code = code::output_write;
    result.item = fault.item;
    result.offset = fault.offset;
    result.input_end = range.ended && reader_.cut();
    // Once the input has ended, no later range has anything, whatever the file holds by then.
    result.end = range.ended ? UINT64_MAX : range.end;
    return result;
  }

 private:
  RandomSource& source_;
  const std::uint64_t data_start_;
  const ColumnTable& table_;
  std::vector<char> scan_;
  SourceFrom rows_;
  LineReader reader_;
  AppendSink sink_;
  TextWriter writer_;
};

// The number of the line that begins at OFFSET: one more than the LFs before it.
std::int64_t line_at(RandomSource& source, std::uint64_t offset) {
  std::vector<char> buf(std::size_t{1} << 20);
  std::int64_t lines = 1;
  for (std::uint64_t at = 0; at < offset;) {
    auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), offset - at));
    long got = source.read_at(buf.data(), want, at);
    if (got <= 0) break;
    lines += std::count(buf.data(), buf.data() + got, '\n');
    at += static_cast<std::uint64_t>(got);
  }
  return lines;
}

// The ranges' results as the workers finish them, taken by the writer in file order; at most
// WINDOW of them are under way or waiting at a time, which bounds the memory they hold. The
// group lines of a range go straight into its slot's buffer, which the worker holding the
// range has to itself until it puts the result, and the writer then until it releases it.
class Results {
 public:
  Results(std::size_t count, std::size_t window) : count_(count), slots_(window) {}

  // The next range for a worker, once there is room for it; false when there is none left or
  // the run is over.
  bool take(std::size_t& index) {
    index = next_.fetch_add(1);
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return stopped_ || index < released_ + slots_.size(); });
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
    room_.notify_all();
  }
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    room_.notify_all();
  }

 private:
  struct Slot {
    RangeResult result;
    std::string bytes;
    bool full = false;
  };
  const std::size_t count_;
  std::atomic<std::size_t> next_{0};
  std::mutex mutex_;
  std::condition_variable room_, ready_;
  std::vector<Slot> slots_;
  std::size_t released_ = 0;
  bool stopped_ = false;
};
}  // namespace

int condense_in_parallel(RandomSource& source, std::uint64_t data_start, std::uint64_t size,
                         const ColumnTable& table, ByteSink& out, SumFault& fault,
                         const ParallelPlan& plan) {
  const std::uint64_t chunk = std::max<std::size_t>(plan.chunk, 1);
  const std::uint64_t data = size > data_start ? size - data_start : 0;
  // At least one range, which also reads whatever the file has grown by since.
  const auto count =
      static_cast<std::size_t>(std::max<std::uint64_t>(1, (data + chunk - 1) / chunk));
  const unsigned threads = std::max(1u, plan.threads);
  Results results(count, threads + 2);
  // Where the groups written so far end. Only the writer moves it, after writing a range, when
  // every range before has been written: a range taken later may start there.
  std::atomic<std::uint64_t> known{0};
  // Every range gets a result, a failure included, so that the writer never waits in vain.
  auto run = [&](std::unique_ptr<RangeWorker>& worker, std::size_t index, std::string& bytes) {
    const std::uint64_t from = data_start + index * chunk;
    const std::uint64_t to = index + 1 == count ? UINT64_MAX : from + chunk;
    try {
      if (!worker) worker = std::make_unique<RangeWorker>(source, data_start, table);
      return worker->run(from, to, known.load(std::memory_order_acquire), bytes);
    } catch (const std::bad_alloc&) {
      RangeResult failed;
      failed.code = code::out_of_memory;
      return failed;
    }
  };
  auto work = [&] {
    platform::hold_signals();
    std::unique_ptr<RangeWorker> worker;
    for (std::size_t index; results.take(index);) {
      results.put(index, run(worker, index, results.bytes(index)));
    }
  };
  std::vector<std::thread> workers;
  try {
    for (unsigned i = 0; i < threads; ++i) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads to be had: those that started do the work, or this one alone.
  }
  int code = code::ok;
  try {
    std::unique_ptr<RangeWorker> alone;
    std::string alone_bytes;
    for (std::size_t index = 0; index < count; ++index) {
      alone_bytes.clear();
      RangeResult result = workers.empty() ? run(alone, index, alone_bytes) : results.get(index);
      const std::string& bytes = workers.empty() ? alone_bytes : results.bytes(index);
      if (result.code != code::ok) {
        code = result.code;
        if (result.item >= 0) {
          fault.item = result.item;
          fault.offset = result.offset;
          fault.line = line_at(source, result.offset);
        }
        break;
      }
      if (!out.write(bytes.data(), bytes.size())) {
        code = code::output_write;
        break;
      }
      if (result.end > known.load(std::memory_order_relaxed)) {
        known.store(result.end, std::memory_order_release);
      }
      if (!workers.empty()) results.release(index);
      if (result.input_end) break;
    }
  } catch (const std::bad_alloc&) {
    code = code::out_of_memory;
  }
  results.stop();
  for (std::thread& worker : workers) worker.join();
  return code;
}

int summarize_in_parallel(const LineReader& reader, RandomSource& source, std::uint64_t size,
                          std::string_view title_row, const ColumnTable& table, TextWriter& out,
                          ByteSink& sink, SumFault& fault, const ParallelPlan& plan) {
  out.put(title_row);
  out.put_line_end();
  if (!out.flush()) return code::output_write;
  // The reader has read ahead; the ranges read the data rows again, from where they begin.
  return condense_in_parallel(source, reader.position(), size, table, sink, fault, plan);
}
