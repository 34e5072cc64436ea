#include "platform/background_sync.hpp"

#include <new>

void BackgroundSync::request() {
  if (!started_) {
    started_ = true;
    try {
      running_ = thread_.start([this] { run(); });
    } catch (const std::bad_alloc&) {
      running_ = false;
    }
  }
  // With no thread to spare, the final sync does all the work, as it would anyway.
  if (!running_) return;
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
  }
  wake_.notify_one();
}

bool BackgroundSync::finish() {
  if (running_) {
    running_ = false;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  return !failed_;
}

void BackgroundSync::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return pending_ || stopping_; });
    // Stopping wins over a pending request: the final sync follows at once and covers it.
    if (stopping_) return;
    pending_ = false;
    lock.unlock();
    bool synced = platform::sync_data(handle_);
    lock.lock();
    if (!synced) failed_ = true;
  }
}
