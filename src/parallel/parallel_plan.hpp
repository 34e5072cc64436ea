#pragma once

#include <cstddef>

// How the data rows of a regular file are shared out among threads.
struct ParallelPlan {
  unsigned threads = 2;
  // Bytes of the file per range, at most: fewer where what the rows give (output, real values)
  // would not fit a range's share of held_output.
  std::size_t chunk = std::size_t{1} << 20;
  // The longest line a helper reads: a range holding a longer one is read by the writer's
  // thread, so that only one thread at a time holds a long row, as with one thread.
  std::size_t longest_row = std::size_t{256} << 10;
  // The most output and real values the ranges hold at once, over all of them, waiting to be
  // joined.
  std::size_t held_output = std::size_t{8} << 20;
};
