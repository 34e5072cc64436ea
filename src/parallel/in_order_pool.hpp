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
// the memory their values hold is bounded, and at most two more than there are helpers
// running (one for the consumer to take, one for it to take next), so that helpers run no
// further ahead of a slow consumer than they need: values made long before the consumer
// takes them come to it from memory, not from a cache. A slot's value is reused for a later
// item, with whatever storage it has grown. It knows nothing of what the items are.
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

  // Lets up to MOST helpers run BODY, each once, and starts FIRST of them now; returns how
  // many started. The others start one at a time as the consumer asks for them (see grow()).
  // Helpers that cannot be had, for want of threads or memory, are done without. Call it once.
  // Throws std::bad_alloc when BODY cannot be kept.
  unsigned start(unsigned first, unsigned most, const Body& body) {
    body_ = body;
    grow_at_ = first;
    unsigned started = 0;
    while (started < first && start_one()) ++started;
    later_ = started == first && most > first ? most - first : 0;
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
    // Item INDEX takes the slot that item INDEX - window frees; it is woken when it comes
    // within room() of the consumer.
    slot.room.wait(lock, [&] { return stopped_ || index < released_ + room(); });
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
    auto ready = [&] { return slot.full || (index >= next_ && (alive_ == 0 || !want)); };
    waited_ = !ready();
    ready_.wait(lock, ready);
    if (!slot.full) {
      next_ = index + 1;
      return nullptr;
    }
    return &slot.value;
  }

  // For the consumer: item INDEX, taken last, was worth its wait, if take() had to wait for
  // it: the helpers hold the consumer up, so one more starts, where MOST allows, unless one
  // started after the items before INDEX were claimed (whether that one helped shows once the
  // consumer comes to its items). A consumer that is the slowest part waits for nothing, and
  // keeps only the helpers it can keep busy.
  void grow(std::size_t index) {
    if (!waited_ || later_ == 0 || index < grow_at_) return;
    {
      std::lock_guard lock(mutex_);
      grow_at_ = next_;
    }
    later_ = start_one() ? later_ - 1 : 0;
  }

  // For the consumer: item INDEX is done with, and its slot free for a later item.
  void release(std::size_t index) {
    std::lock_guard lock(mutex_);
    slots_[index % slots_.size()].full = false;
    released_ = index + 1;
    admit();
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

  // Starts one more helper running body_; false when none can be had.
  bool start_one() {
    try {
      auto helper = std::make_unique<HelperThread>();
      std::function<void()> work = [this] { run(); };
      helpers_.reserve(helpers_.size() + 1);
      {
        std::lock_guard lock(mutex_);
        ++alive_;
        admit();
      }
      if (!helper->start(std::move(work))) {
        ended();
        return false;
      }
      helpers_.push_back(std::move(helper));
      return true;
    } catch (const std::bad_alloc&) {
      return false;  // before the helper was counted
    }
  }
  void run() {
    body_(*this);
    ended();
  }
  // How many items past the last released may be claimed; under the lock.
  std::size_t room() const { return std::min<std::size_t>(slots_.size(), alive_ + 2); }
  // Wakes the helper of the last item room() admits, whose slot is free; under the lock.
  void admit() { slots_[(released_ + room() - 1) % slots_.size()].room.notify_all(); }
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
  // The consumer's alone (start(), take(), grow()): what the helpers run, the first item whose
  // wait may start one more, how many more may start, and whether the last take() waited.
  Body body_;
  std::size_t grow_at_ = 0;
  unsigned later_ = 0;
  bool waited_ = false;
  std::size_t next_ = 0;      // the first item no one has claimed
  std::size_t released_ = 0;  // the items before this one are done with
  unsigned alive_ = 0;        // helpers started that have not returned from their body
  bool stopped_ = false;
};

// The bytes each of WINDOW slots may hold of a BUDGET shared by all: at least one.
inline std::size_t slot_share(std::size_t budget, std::size_t window) {
  return std::max<std::size_t>(budget / std::max<std::size_t>(window, 1), 1);
}
