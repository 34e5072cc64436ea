#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/helper_thread.hpp"

// Items 0 to COUNT - 1, each computed into a value of its own by one of a few helper threads,
// and taken by one consumer in order. At most WINDOW items are computed or held at a time, so
// the memory their values hold is bounded; a slot's value is reused for a later item, with
// whatever storage it has grown. It knows nothing of what the items are.
//
// Every function but the constructor takes a lock for a few instructions at most; those that
// wait say so.
template <class Value>
class InOrderPool {
 public:
  // What each helper runs, once: it claims items with next() and hands each back with done().
  using Body = std::function<void(InOrderPool&)>;

  // Throws std::bad_alloc when the slots cannot be had.
  InOrderPool(std::size_t count, std::size_t window) : count_(count), slots_(window) {}
  InOrderPool(const InOrderPool&) = delete;
  InOrderPool& operator=(const InOrderPool&) = delete;
  ~InOrderPool() { stop(); }

  // Starts up to THREADS helpers, each running BODY, and returns how many started: those that
  // cannot be had, for want of threads or memory, are done without. Call it once.
  unsigned start(unsigned threads, const Body& body) {
    unsigned started = 0;
    for (; started < threads; ++started) {
      try {
        auto helper = std::make_unique<HelperThread>();
        std::function<void()> work = [this, body] { run(body); };
        helpers_.reserve(helpers_.size() + 1);
        {
          std::lock_guard lock(mutex_);
          ++alive_;
        }
        if (!helper->start(std::move(work))) {
          ended();
          break;
        }
        helpers_.push_back(std::move(helper));
      } catch (const std::bad_alloc&) {
        break;  // before the helper was counted
      }
    }
    return started;
  }

  // For a helper: claims the next item, waiting until a slot is free for it. Sets INDEX, and
  // VALUE to its slot's value, which is the helper's alone until done(INDEX). False when no
  // item is left or the run is stopped: the helper then returns from its body.
  bool next(std::size_t& index, Value*& value) {
    std::unique_lock lock(mutex_);
    if (stopped_ || next_ >= count_) return false;
    index = next_++;
    Slot& slot = slots_[index % slots_.size()];
    // Item INDEX takes the slot that item INDEX - window frees: only that release wakes it.
    slot.room.wait(lock, [&] { return stopped_ || index < released_ + slots_.size(); });
    if (stopped_) return false;
    value = &slot.value;
    return true;
  }

  // For a helper: the value of item INDEX, claimed by next(), is complete.
  void done(std::size_t index) {
    std::lock_guard lock(mutex_);
    slots_[index % slots_.size()].full = true;
    ready_.notify_all();
  }

  // For the consumer: the value of item INDEX, the one after the last released, waiting until
  // it is complete; it is the consumer's until release(INDEX). Null, without waiting longer,
  // when no helper has claimed the item and none is left that could (none started, or all
  // ended), or none has claimed it yet and the consumer does not WANT its value: the consumer
  // then does that item itself, or has no need to.
  Value* take(std::size_t index, bool want = true) {
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[index % slots_.size()];
    ready_.wait(lock, [&] { return slot.full || (index >= next_ && (alive_ == 0 || !want)); });
    if (!slot.full) {
      next_ = index + 1;
      return nullptr;
    }
    return &slot.value;
  }

  // For the consumer: item INDEX is done with, and its slot free for a later item.
  void release(std::size_t index) {
    std::lock_guard lock(mutex_);
    Slot& slot = slots_[index % slots_.size()];
    slot.full = false;
    released_ = index + 1;
    slot.room.notify_all();
  }

  // Ends the run: helpers claim nothing more, and this waits until every one has returned
  // from its body. The values stay until the pool goes.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      for (Slot& slot : slots_) slot.room.notify_all();
    }
    for (auto& helper : helpers_) helper->join();
    helpers_.clear();
  }

 private:
  struct Slot {
    Value value;
    bool full = false;
    std::condition_variable room;  // for the helper that is to take the slot next
  };

  void run(const Body& body) {
    body(*this);
    ended();
  }
  void ended() {
    std::lock_guard lock(mutex_);
    --alive_;
    ready_.notify_all();
  }

  const std::size_t count_;
  std::mutex mutex_;
  std::condition_variable ready_;  // for the consumer
  std::vector<Slot> slots_;
  std::vector<std::unique_ptr<HelperThread>> helpers_;
  std::size_t next_ = 0;      // the first item no one has claimed
  std::size_t released_ = 0;  // the items before this one are done with
  unsigned alive_ = 0;        // helpers started that have not returned from their body
  bool stopped_ = false;
};

// The bytes each of WINDOW slots may hold of a BUDGET shared by all: at least one.
inline std::size_t slot_share(std::size_t budget, std::size_t window) {
  return std::max<std::size_t>(budget / std::max<std::size_t>(window, 1), 1);
}
