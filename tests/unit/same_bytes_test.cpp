#include "textio/same_bytes.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/simd_levels.hpp"
#include "textio/simd_level.hpp"

namespace {
// The compare of held texts at each level this build holds.
template <typename Level>
class SameHeld : public AtEachLevel<Level> {};
TYPED_TEST_SUITE(SameHeld, SimdLevels);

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
