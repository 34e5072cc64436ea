#include "driver/threads.hpp"

#include <gtest/gtest.h>

namespace {
struct Case {
  const char* name;
  platform::CpuLimits limits;
  unsigned want;
};

const Case k_cases[] = {
    {"every CPU", {15, 15, 0}, 15},
    {"an affinity mask of two", {15, 2, 0}, 2},
    {"no mask known: the CPUs online", {8, 0, 0}, 8},
    {"nothing known: one", {0, 0, 0}, 1},
    {"a quota of two CPUs", {15, 15, 2.0}, 2},
    {"part of a CPU is one", {15, 15, 0.5}, 1},
    {"a quota of one and a half keeps two busy", {15, 15, 1.5}, 2},
    {"a quota above the mask changes nothing", {15, 4, 8.0}, 4},
    {"a quota with no mask known", {0, 0, 3.0}, 3},
};

TEST(Threads, UsableCpus) {
  for (const Case& c : k_cases) EXPECT_EQ(usable_cpus(c.limits), c.want) << c.name;
}
}  // namespace
