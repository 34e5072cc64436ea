#include "textio/same_bytes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "textio/simd_level.hpp"

namespace {
// The compare of held texts at each level this build holds; a level the processor lacks is
// skipped.
template <typename Level>
class SameHeld : public ::testing::Test {
 protected:
  static constexpr SimdLevel level = Level::value;
  void SetUp() override {
    if (choose_simd(k_names[static_cast<int>(level)], cpu_features()) != level) {
      GTEST_SKIP() << "the processor lacks " << k_names[static_cast<int>(level)];
    }
  }
  static constexpr const char* k_names[] = {"portable", "sse2", "avx2"};
};
using Levels = ::testing::Types<std::integral_constant<SimdLevel, SimdLevel::portable>
#if defined(RUVENKAL_SSE2)
                                ,
                                std::integral_constant<SimdLevel, SimdLevel::sse2>
#endif
#if defined(RUVENKAL_AVX2)
                                ,
                                std::integral_constant<SimdLevel, SimdLevel::avx2>
#endif
                                >;
TYPED_TEST_SUITE(SameHeld, Levels);

// Texts of every size up to past one vector pair tell a difference at any byte, and none in
// the bytes after them, which the vector code reads too.
TYPED_TEST(SameHeld, TellsEveryByteAndNoneAfter) {
  constexpr SimdLevel level = TestFixture::level;
  const std::string text = "\x82\xa0key\tshop 0123456789 item ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (std::size_t size = 0; size <= 40; ++size) {
    const std::string a = text.substr(0, size) + std::string(32, 'a');
    const std::string b = text.substr(0, size) + std::string(32, 'b');
    EXPECT_TRUE(same_held<level>(a.data(), b.data(), size)) << size;
    for (std::size_t at = 0; at < size; ++at) {
      std::string c = a;
      c[at] ^= 0x40;
      EXPECT_FALSE(same_held<level>(a.data(), c.data(), size)) << size << " at " << at;
      EXPECT_FALSE(same_held<level>(c.data(), a.data(), size)) << size << " at " << at;
    }
  }
}
}  // namespace
