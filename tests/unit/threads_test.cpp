#include "driver/threads.hpp"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#endif

namespace {
struct Case {
  const char* name;
  platform::CpuLimits limits;
  unsigned want;
};

const Case k_cases[] = {
    {"every CPU", {15, 15, 0, false}, 15},
    {"an affinity mask of two", {15, 2, 0, false}, 2},
    {"no mask known: the CPUs online", {8, 0, 0, false}, 8},
    {"nothing known: one", {0, 0, 0, false}, 1},
    {"a quota of two CPUs", {15, 15, 2.0, false}, 2},
    {"part of a CPU is one", {15, 15, 0.5, false}, 1},
    {"a quota of one and a half keeps two busy", {15, 15, 1.5, false}, 2},
    {"a quota above the mask changes nothing", {15, 4, 8.0, false}, 4},
    {"a quota with no mask known", {0, 0, 3.0, false}, 3},
    {"a CPU time limit is one", {15, 15, 0, true}, 1},
    {"a CPU time limit with a quota is one", {15, 15, 4.0, true}, 1},
    {"a CPU time limit with no mask known is one", {8, 0, 0, true}, 1},
};

TEST(Threads, UsableCpus) {
  for (const Case& c : k_cases) EXPECT_EQ(usable_cpus(c.limits), c.want) << c.name;
}

#if !defined(_WIN32)
// Sets the soft CPU time limit of this process for as long as it lives, and the environment
// variable RUVENKAL_THREADS aside, so that the program chooses its thread count itself.
class SoftCpuLimit {
 public:
  explicit SoftCpuLimit(rlim_t seconds) {
    getrlimit(RLIMIT_CPU, &old_);
    struct rlimit limit = old_;
    limit.rlim_cur = std::min(seconds, old_.rlim_max);
    ok_ = setrlimit(RLIMIT_CPU, &limit) == 0;
    if (const char* threads = std::getenv("RUVENKAL_THREADS")) {
      threads_ = threads;
      unsetenv("RUVENKAL_THREADS");
    }
    if (const char* chunk = std::getenv("RUVENKAL_CHUNK")) {
      chunk_ = chunk;
      unsetenv("RUVENKAL_CHUNK");
    }
  }
  ~SoftCpuLimit() {
    setrlimit(RLIMIT_CPU, &old_);
    if (!threads_.empty()) setenv("RUVENKAL_THREADS", threads_.c_str(), 1);
    if (!chunk_.empty()) setenv("RUVENKAL_CHUNK", chunk_.c_str(), 1);
  }
  bool ok() const { return ok_; }

 private:
  struct rlimit old_ = {};
  bool ok_ = false;
  std::string threads_, chunk_;
};

// A finite soft limit, however far off, is read as a limit, and a large file is then planned
// on one thread; without one (where the hard limit lets the test lift it), on as many as the
// CPUs allow.
TEST(Threads, CpuTimeLimitPlansOneThread) {
  const std::int64_t large = std::int64_t{64} << 20;
  ParallelPlan plan;
  {
    SoftCpuLimit limited(1000000);
    ASSERT_TRUE(limited.ok());
    EXPECT_TRUE(platform::cpu_limits().time_limit);
    EXPECT_FALSE(plan_threads(large, 100, plan));
    EXPECT_EQ(plan.threads, 1u);
  }
  SoftCpuLimit unlimited(RLIM_INFINITY);
  struct rlimit now;
  ASSERT_EQ(getrlimit(RLIMIT_CPU, &now), 0);
  if (now.rlim_cur != RLIM_INFINITY) GTEST_SKIP() << "the hard CPU time limit is finite";
  EXPECT_FALSE(platform::cpu_limits().time_limit);
  const unsigned cpus = usable_cpus(platform::cpu_limits());
  EXPECT_EQ(plan_threads(large, 100, plan), cpus > 1);
  EXPECT_EQ(plan.threads, std::min(cpus, 16u));
}
#endif
}  // namespace
