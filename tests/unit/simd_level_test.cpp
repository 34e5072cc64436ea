#include "textio/simd_level.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {
constexpr CpuFeatures k_none{};
constexpr CpuFeatures k_sse2{.sse2 = true};
constexpr CpuFeatures k_avx2_no_bmi2{.sse2 = true, .avx2 = true, .bmi1 = true};
constexpr CpuFeatures k_avx2_no_bmi1{.sse2 = true, .avx2 = true, .bmi2 = true};
constexpr CpuFeatures k_all{.sse2 = true, .avx2 = true, .bmi1 = true, .bmi2 = true};

// The processor is the case's, not the machine's. WANT is what a build holding every level
// picks; a build without one picks the best it holds below it.
TEST(SimdLevel, PicksTheBestTheProcessorRunsAtOrBelowTheOneAsked) {
  struct Case {
    const char* name;
    const char* asked;
    CpuFeatures cpu;
    SimdLevel want;
  };
  const Case cases[] = {
      {"unset takes the best", nullptr, k_all, SimdLevel::avx2},
      {"empty takes the best", "", k_all, SimdLevel::avx2},
      {"unknown takes the best", "fast", k_all, SimdLevel::avx2},
      {"names are lower case", "SSE2", k_all, SimdLevel::avx2},
      {"unset without AVX2", nullptr, k_sse2, SimdLevel::sse2},
      {"unset on a bare processor", nullptr, k_none, SimdLevel::portable},
      {"unknown on a bare processor", "avx512", k_none, SimdLevel::portable},
      {"avx2 where it runs", "avx2", k_all, SimdLevel::avx2},
      {"avx2 without AVX2", "avx2", k_sse2, SimdLevel::sse2},
      {"avx2 without BMI2", "avx2", k_avx2_no_bmi2, SimdLevel::sse2},
      {"avx2 without BMI1", "avx2", k_avx2_no_bmi1, SimdLevel::sse2},
      {"avx2 on a bare processor", "avx2", k_none, SimdLevel::portable},
      {"sse2 on an AVX2 processor", "sse2", k_all, SimdLevel::sse2},
      {"sse2 on a bare processor", "sse2", k_none, SimdLevel::portable},
      {"portable on an AVX2 processor", "portable", k_all, SimdLevel::portable},
      {"portable on a bare processor", "portable", k_none, SimdLevel::portable},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_simd(c.asked, c.cpu), std::min(c.want, k_simd_built)) << c.name;
  }
}

// The level of the process follows RUVENKAL_SIMD: the tests run under each value (see
// tests/CMakeLists.txt), so a switch that goes unread fails here under "portable".
TEST(SimdLevel, FollowsTheEnvironment) {
  const SimdLevel level = simd_level();
  EXPECT_EQ(level, choose_simd(std::getenv("RUVENKAL_SIMD"), cpu_features()));
  EXPECT_LE(level, k_simd_built);
}
}  // namespace
