#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/helper_thread.hpp"
#include "platform/platform.hpp"

// Makes a file's data durable on a second thread while more is still being written to it, so
// that the sync before publishing has only the last few megabytes left to wait for. On a disk
// with a write cache, a sync's cost grows with what was written since the one before; spread
// over the run, it overlaps the reading and the summing.
//
// A failed sync is remembered: once one has failed, a later one may report success although
// the data never reached the disk.
class BackgroundSync {
 public:
  explicit BackgroundSync(platform::Handle handle) : handle_(handle) {}
  BackgroundSync(const BackgroundSync&) = delete;
  BackgroundSync& operator=(const BackgroundSync&) = delete;
  ~BackgroundSync() { finish(); }

  // Asks for a sync of everything written so far, without waiting for it. Asks made while a
  // sync runs are merged into the next one. Without a thread, asking does nothing.
  void request();

  // Waits for the sync under way and ends the thread. False when any sync failed.
  bool finish();

 private:
  void run();

  platform::Handle handle_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;
  bool stopping_ = false;
  bool failed_ = false;
  bool started_ = false;
  bool running_ = false;
  HelperThread thread_;
};
