#include "parallel/condense_table.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <optional>

#include "codes.hpp"
#include "parallel/fold.hpp"
#include "parallel/in_order_pool.hpp"
#include "parallel/range_cuts.hpp"
#include "parallel/range_value.hpp"
#include "platform/helper_thread.hpp"
#include "platform/platform.hpp"

namespace {
// The data rows from where FOLD stands, DATA_START, to the input's end, by ranges computed on
// SHARED's threads and joined by FOLD in file order. Returns as Fold::join does.
int condense_ranges(const SharedInput& shared, std::uint64_t data_start, const RowPlan& plan,
                    Fold& fold) {
  const ParallelPlan& threads = shared.threads;
  const unsigned helpers = std::max(1u, threads.threads);
  const std::size_t window = helpers + 2;
  // Each range's share of the budget is what it would be with every helper running: fewer
  // running hold fewer values at once, and so less (a share grown with them would leave the
  // slots that held larger values holding their memory).
  const std::size_t share = slot_share(threads.held_output, window);
  // Where the lines joined so far end: a range wholly before it is done, and its value of no
  // use. Helpers look at it only to spare themselves that work (as in a long row, whose
  // ranges the writer reads past at once); the fold does not rely on it.
  std::atomic<std::uint64_t> joined{data_start};
  int result = code::ok;
  try {
    RangeCuts cuts(data_start, shared.size, threads.chunk, share, window);
    InOrderPool<RangeValue> pool(cuts.most(), window);
    // Two helpers to begin with, more while the writer waits on them: where writing the output
    // is what bounds the run, more helpers would only wait for room.
    pool.start(std::min(helpers, 2u), helpers, [&](InOrderPool<RangeValue>& items) {
      platform::name_thread(k_helper_thread);
      std::unique_ptr<RangeWorker> worker;
      try {
        worker = std::make_unique<RangeWorker>(shared.source, plan, threads.longest_row, share);
      } catch (const std::bad_alloc&) {
        return;  // the others, or the writer, do its part
      }
      std::size_t index;
      RangeValue* value;
      while (items.next(index, value)) {
        const RangeCuts::Range cut = cuts.range(index);
        if (!cut.exists) {
          items.done(index);
          return;  // past the last range: nothing more to claim
        }
        // A range with no line of its own (inside a long row), or one the lines joined so far
        // reach past, holds nothing: the next may be longer.
        std::uint64_t bytes = cut.to - cut.from, held = 0;
        if (joined.load(std::memory_order_relaxed) < cut.to) {
          worker->compute(cut.from, cut.to, index == 0, *value);
          if (value->has_lines) {
            bytes = value->end - value->first;
            held = value->held;
          }
        }
        cuts.learned(bytes, held);
        items.done(index);
      }
    });
    for (std::size_t index = 0; result == code::ok && !fold.ended(); ++index) {
      const RangeCuts::Range cut = cuts.range(index);
      // A range the lines joined so far reach past needs no value: one not begun is not waited
      // for.
      RangeValue* value = pool.take(index, fold.position() < cut.to);
      result = fold.join(value, cut.to);
      pool.grow(index);  // where the writer had to wait for it
      joined.store(fold.position(), std::memory_order_relaxed);
      cuts.passed(index + 1);
      pool.release(index);
      if (cut.to == UINT64_MAX) break;
    }
  } catch (const std::bad_alloc&) {
    result = code::out_of_memory;  // no pool: nothing is joined yet
  }
  return result;
}

// condense_ranges() with FOLD, on a thread of its own where one can be had, and where memory
// ran out on the way, FOLD's start over: the fold is then gone, with all it held, and AGAIN
// says how many lines come before where its rows are to be read again from, and how many
// values it did not use. The allocator keeps the small blocks a thread frees for that thread's
// later use, wherever they lie, and the blocks a thread gets while the helpers hold the heap up
// lie high: either, held on, would keep the heap there after the helpers are gone (the records
// of the helpers the writer joins, the values, what a read that ran out of memory threw, the
// fold's group). A thread that ends hands its blocks back, and a fold made afresh once the
// heap is given back lies low, as one thread's does. Returns as condense_ranges() does, or as
// Fold::start_over() does when the fold is gone.
struct Again {
  std::int64_t lines = 0;
  std::size_t read = 0;
};
int condense_apart(const SharedInput& shared, std::uint64_t data_start, const RowPlan& plan,
                   std::optional<Fold>& fold, Again& again) {
  int result = code::ok;
  auto run = [&] {
    result = condense_ranges(shared, data_start, plan, *fold);
    if (result != code::out_of_memory) return;
    result = fold->start_over();
    again = {fold->lines(), fold->read()};
    fold.reset();
  };
  HelperThread writer;
  bool apart = false;
  try {
    apart = writer.start([&] {
      platform::name_thread(k_writer_thread);
      run();
    });
  } catch (const std::bad_alloc&) {
  }
  if (!apart) run();  // on this thread, then: the threads have no room for one more
  writer.join();
  return result;
}
}  // namespace

int condense_table(LineReader& reader, std::string_view title_row, const RowPlan& plan,
                   TextWriter& out, const SharedInput* shared, SumFault& fault,
                   std::size_t* read_here) {
  out.put(title_row);
  out.put_line_end();
  // With threads, READER reads the file by offset too: on some systems (Windows) a read at an
  // offset moves the position that plain reads go on from, whichever thread makes it. It keeps
  // its buffer, so that the run holds no more line buffers than one thread's.
  std::optional<SourceFrom> by_offset;
  ByteSource& own_source = reader.source();
  if (shared != nullptr) {
    by_offset.emplace(shared->source, reader.position());
    reader.read_from(*by_offset);  // which goes to any offset
  }
  const std::uint64_t data_start = reader.position();
  // The reader's line index is made before any helper runs, where one thread's would lie: made
  // once they have taken the heap up, it would hold it there after they are gone.
  if (shared != nullptr) reader.line_index();
  std::optional<Fold> fold(std::in_place, reader, plan, out);
  Again again;
  int result = shared != nullptr ? condense_apart(*shared, data_start, plan, fold, again)
                                 : fold->read_to(UINT64_MAX);
  if (!fold) {
    // Too little memory with threads: the rest on this one, from where the group open began,
    // as with one thread from the start, the threads gone with what they held.
    platform::give_back_memory();
    fold.emplace(reader, plan, out, again.lines);
    if (result == code::ok) result = fold->read_to(UINT64_MAX);
  }
  if (result == code::ok) fold->finish();
  if (!out.flush() && result == code::ok) result = code::output_write;
  fault = fold->fault();
  if (read_here != nullptr) *read_here = again.read + fold->read();
  // The source by offset goes with this call.
  if (by_offset) reader.read_from(own_source);
  return result;
}
