// The pool alone, with values that are plain numbers: what it promises of order, of the memory
// it holds and of helpers that cannot work, with no row in sight. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

#include "parallel/in_order_pool.hpp"

namespace {
struct Value {
  std::size_t index = 0;
  int computed = 0;  // times computed, over every item the slot served
};

// Every item is computed once, by some helper, and taken in order; no more than the window's
// items, nor more than two past the helpers', are ever claimed and not yet released.
TEST(InOrderPool, ValuesComeInOrderWithinTheWindow) {
  for (unsigned threads : {1u, 2u, 7u}) {
    for (std::size_t window : {std::size_t{1}, std::size_t{3}, std::size_t{9}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, window " + std::to_string(window));
      const std::size_t count = 500;
      InOrderPool<Value> pool(count, window);
      std::atomic<std::size_t> claimed{0}, released{0};
      std::atomic<bool> over_window{false};
      pool.start(threads, threads, [&](InOrderPool<Value>& items) {
        std::size_t index;
        Value* value;
        while (items.next(index, value)) {
          if (++claimed - released.load() > std::min<std::size_t>(window, threads + 2)) {
            over_window = true;
          }
          value->index = index;
          ++value->computed;
          items.done(index);
        }
      });
      int computed = 0;
      for (std::size_t index = 0; index < count; ++index) {
        Value* value = pool.take(index);
        ASSERT_NE(value, nullptr);
        ASSERT_EQ(value->index, index);
        computed = value->computed;
        ++released;
        pool.release(index);
      }
      pool.stop();
      EXPECT_FALSE(over_window);
      EXPECT_GE(computed, 1);
    }
  }
}

// A consumer that finds every item done when it comes to it keeps only the first helpers; one
// that waited for an item and grows the pool starts one more, and no more until it comes to
// the items claimed after that one started. The items that may be under way grow with the
// helpers, two more than they (the first test).
TEST(InOrderPool, HelpersStartAsTheConsumerWaits) {
  {
    InOrderPool<Value> pool(3, 8);
    std::atomic<int> bodies{0}, done{0};
    pool.start(1, 4, [&](InOrderPool<Value>& items) {
      ++bodies;
      std::size_t index;
      Value* value;
      while (items.next(index, value)) {
        value->index = index;
        items.done(index);
        ++done;
      }
    });
    while (done < 3) std::this_thread::yield();
    for (std::size_t index = 0; index < 3; ++index) {
      ASSERT_NE(pool.take(index), nullptr);
      pool.grow(index);  // not waited for: asks for nothing
      pool.release(index);
    }
    pool.stop();
    EXPECT_EQ(bodies, 1);
  }
  {
    // Item 1 is held back until the consumer is taking it, and a little longer.
    InOrderPool<Value> pool(20, 8);
    std::atomic<int> bodies{0};
    std::atomic<bool> taking{false}, open{false};
    pool.start(1, 4, [&](InOrderPool<Value>& items) {
      ++bodies;
      std::size_t index;
      Value* value;
      while (items.next(index, value)) {
        while (index == 1 && !open) std::this_thread::yield();
        value->index = index;
        items.done(index);
      }
    });
    std::thread opener([&] {
      while (!taking) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      open = true;
    });
    for (std::size_t index = 0; index < 20; ++index) {
      if (index == 1) taking = true;
      Value* value = pool.take(index);
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(value->index, index);
      if (index == 1) {
        pool.grow(index);
        pool.grow(index);  // the one just started has not had its items yet
      }
      pool.release(index);
    }
    opener.join();
    pool.stop();
    EXPECT_EQ(bodies, 2);
  }
}

// Helpers that end before they claim anything, as one that cannot make its worker does: the
// consumer is told to do each item itself, and never waits for nobody.
TEST(InOrderPool, ItemsNoHelperClaimsAreTheConsumers) {
  InOrderPool<Value> pool(50, 4);
  std::atomic<int> bodies{0};
  EXPECT_EQ(pool.start(3, 3, [&](InOrderPool<Value>&) { ++bodies; }), 3u);
  for (std::size_t index = 0; index < 50; ++index) {
    EXPECT_EQ(pool.take(index), nullptr);
    pool.release(index);
  }
  pool.stop();
  EXPECT_EQ(bodies, 3);
}

// One helper gives up after a few items, the others go on: each item comes either computed or
// as the consumer's, in order, and the run ends.
TEST(InOrderPool, AHelperThatStopsEarlyLosesNoItem) {
  InOrderPool<Value> pool(300, 5);
  std::atomic<bool> quitter{true};
  pool.start(3, 3, [&](InOrderPool<Value>& items) {
    const bool quits = quitter.exchange(false);
    std::size_t index;
    Value* value;
    for (int done = 0; (!quits || done < 4) && items.next(index, value); ++done) {
      value->index = index;
      items.done(index);
    }
  });
  for (std::size_t index = 0; index < 300; ++index) {
    Value* value = pool.take(index);
    if (value != nullptr) {
      EXPECT_EQ(value->index, index);
    }
    pool.release(index);
  }
}

// An item the consumer has no need of, that no helper has begun, is not waited for: a helper
// busy elsewhere costs the consumer nothing.
TEST(InOrderPool, AnItemNotWantedAndNotBegunIsNotWaitedFor) {
  InOrderPool<Value> pool(10, 2);
  std::atomic<bool> go{false};
  pool.start(1, 1, [&](InOrderPool<Value>& items) {
    while (!go) std::this_thread::yield();
    std::size_t index;
    Value* value;
    while (items.next(index, value)) items.done(index);
  });
  EXPECT_EQ(pool.take(0, false), nullptr);
  pool.release(0);
  go = true;
  for (std::size_t index = 1; index < 10; ++index) {
    ASSERT_NE(pool.take(index), nullptr);
    pool.release(index);
  }
}

// The consumer stops the run halfway, helpers waiting for a slot among them: it ends at once.
TEST(InOrderPool, StopEndsHelpersWaitingForRoom) {
  InOrderPool<Value> pool(1000, 2);
  pool.start(4, 4, [](InOrderPool<Value>& items) {
    std::size_t index;
    Value* value;
    while (items.next(index, value)) items.done(index);
  });
  for (std::size_t index = 0; index < 10; ++index) {
    ASSERT_NE(pool.take(index), nullptr);
    pool.release(index);
  }
  pool.stop();
}
}  // namespace
