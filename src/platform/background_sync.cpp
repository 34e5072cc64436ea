#include "platform/background_sync.hpp"

#include <system_error>

void BackgroundSync::request() {
  if (!started_) {
    started_ = true;
    try {
      thread_ = std::thread(&BackgroundSync::run, this);
    } catch (const std::system_error&) {
      return;  // no thread to spare: the final sync does all the work, as it would anyway
    }
  }
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
  }
  wake_.notify_one();
}

bool BackgroundSync::finish() {
  if (thread_.joinable()) {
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
  platform::hold_signals();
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
