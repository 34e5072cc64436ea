#pragma once

#include <gtest/gtest.h>

#include <type_traits>

#include "textio/simd_level.hpp"

// A typed test run at each level of the byte code this build holds (see simd_level.hpp); a
// level the processor lacks is skipped: the chooser never picks it there.
template <typename Level>
class AtEachLevel : public ::testing::Test {
 protected:
  static constexpr SimdLevel level = Level::value;
  void SetUp() override {
    if (choose_simd(k_names[static_cast<int>(level)], cpu_features()) != level) {
      GTEST_SKIP() << "the processor lacks " << k_names[static_cast<int>(level)];
    }
  }
  static constexpr const char* k_names[] = {"portable", "sse2", "avx2"};
};

using SimdLevels = ::testing::Types<std::integral_constant<SimdLevel, SimdLevel::portable>
#if defined(RUVENKAL_SSE2)
                                    ,
                                    std::integral_constant<SimdLevel, SimdLevel::sse2>
#endif
#if defined(RUVENKAL_AVX2)
                                    ,
                                    std::integral_constant<SimdLevel, SimdLevel::avx2>
#endif
                                    >;
