#include "textio/line_index.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {
// The index of SPAN's first SIZE bytes, the bytes after them left as they are in SPAN.
struct Found {
  std::vector<std::uint16_t> marks, ends;
};
template <class Index>
Found found(const std::string& span, std::size_t size, Index index_with) {
  static LineIndex index;
  index_with(span.data(), size, index);
  Found result;
  // The marks, and the entries past them that stand past every line end.
  result.marks.assign(index.marks.begin(), index.marks.begin() + index.mark_count);
  for (std::size_t i = 0; i < LineIndex::k_fields; ++i) {
    EXPECT_EQ(index.marks[index.mark_count + i], 0xffff);
  }
  result.ends.assign(index.ends.begin(), index.ends.begin() + index.lines);
  return result;
}
// The index of the best level this build holds and this processor runs.
Found vector_index(const std::string& span, std::size_t size) {
  return found(span, size, [](const char* p, std::size_t n, LineIndex& index) {
    switch (choose_simd(nullptr, cpu_features())) {
#if defined(RUVENKAL_AVX2)
      case SimdLevel::avx2:
        return index_lines<SimdLevel::avx2>(p, n, index);
#endif
#if defined(RUVENKAL_SSE2)
      case SimdLevel::sse2:
        return index_lines<SimdLevel::sse2>(p, n, index);
#endif
      default:
        return index_lines<SimdLevel::portable>(p, n, index);
    }
  });
}
// The index of the level any caller may use, SSE2 where the build targets it.
Found default_index(const std::string& span, std::size_t size) {
  return found(span, size, [](const char* p, std::size_t n, LineIndex& index) {
    index_lines<k_simd_default>(p, n, index);
  });
}
// The index of the portable level's words, which every processor runs.
Found portable_index(const std::string& span, std::size_t size) {
  return found(span, size, [](const char* p, std::size_t n, LineIndex& index) {
    index_lines<SimdLevel::portable>(p, n, index);
  });
}
Found plain_index(const std::string& span, std::size_t size) {
  return found(span, size, [](const char* p, std::size_t n, LineIndex& index) {
    index_lines_plain(p, n, index);
  });
}
}  // namespace

// The cases where a line end is told from a CR: each SPAN's first SIZE bytes, what follows
// them there unread (the 64 bytes after a span may be anything).
TEST(LineIndex, FindsTabsAndLineEnds) {
  struct Case {
    const char* name;
    std::string span;
    std::size_t size;
    std::vector<std::uint16_t> marks, ends;
  };
  const std::string sixty_three(63, 'a');
  const Case cases[] = {
      {"LF and TAB", "a\tb\nc\n", 6, {1, 3, 5}, {3, 5}},
      {"CR LF ends at its CR", "a\tb\r\nc\r\n", 8, {1, 3, 6}, {3, 6}},
      {"blank lines", "\n\r\n\n", 4, {0, 1, 3}, {0, 1, 3}},
      {"a line not ended is not indexed", "a\nbc", 4, {1}, {1}},
      {"a CR of its own ends the index", "a\nb\rc\nd\n", 8, {1}, {1}},
      {"a CR last in the span, a LF after it unread", "a\nb\r\n", 4, {1}, {1}},
      {"CR LF across 64 bytes", sixty_three + "\r\nb\n", 67, {63, 66}, {63, 66}},
      {"a CR last in 64 bytes, a LF after it unread",
       "a\n" + std::string(61, 'b') + "\r\n",
       64,
       {1},
       {1}},
      {"a TAB last", "a\t", 2, {}, {}},
      {"no line end in the first 256 bytes", std::string(300, '\t') + "\n", 301, {}, {}},
      {"a line end just within them",
       std::string(255, 'x') + "\n\t\n",
       258,
       {255, 256, 257},
       {255, 257}},
  };
  for (const Case& c : cases) {
    std::string held = c.span + std::string(64, '\n');
    for (auto index : {vector_index, default_index, portable_index, plain_index}) {
      const Found got = index(held, c.size);
      EXPECT_EQ(got.marks, c.marks) << c.name;
      EXPECT_EQ(got.ends, c.ends) << c.name;
    }
  }
}

// The vector code of each level finds what the byte-at-a-time code finds, on spans of every
// size up to a block, of bytes that are or look like (in their low bits) TAB, LF and CR, the
// bytes after them anything.
TEST(LineIndex, VectorCodeAgreesWithThePlainOne) {
  std::mt19937 random(7);
  const char alphabet[] = "\t\n\r\n\t\x89\x8a\x8d\x1a\x82x";
  for (int round = 0; round < 4000; ++round) {
    const std::size_t size = random() % 2 ? random() % 300 : random() % (LineIndex::k_block + 1);
    std::string span(size + 64, 'a');
    // Mostly ordinary bytes, with a line end every so often, so that the index goes far.
    const unsigned odd = 1 + random() % 40;
    for (char& c : span) {
      if (random() % odd == 0) c = alphabet[random() % (sizeof alphabet - 1)];
    }
    const Found want = plain_index(span, size);
    for (auto index : {vector_index, default_index, portable_index}) {
      const Found got = index(span, size);
      ASSERT_EQ(got.marks, want.marks) << round;
      ASSERT_EQ(got.ends, want.ends) << round;
    }
  }
}
