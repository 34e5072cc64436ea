#pragma once

#include <functional>

#include "platform/platform.hpp"

// A helper thread (see platform::start_thread) running a function of the caller's.
class HelperThread {
 public:
  HelperThread() = default;
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;
  ~HelperThread() { join(); }

  // Runs WORK on a new thread. False when no thread can be had; WORK then never runs. Throws
  // std::bad_alloc when WORK cannot be stored.
  bool start(std::function<void()> work) {
    work_ = std::move(work);
    thread_ = platform::start_thread(&HelperThread::run, this);
    return thread_ != nullptr;
  }
  // Waits for the thread, if one was started, to end.
  void join() {
    if (thread_ != nullptr) platform::join_thread(thread_);
    thread_ = nullptr;
  }

 private:
  static void run(void* self) { static_cast<HelperThread*>(self)->work_(); }

  std::function<void()> work_;
  platform::Thread* thread_ = nullptr;
};
