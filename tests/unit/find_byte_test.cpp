#include "textio/find_byte.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/simd_levels.hpp"
#include "textio/line_end.hpp"
#include "textio/line_reader.hpp"
#include "textio/same_bytes.hpp"
#include "textio/simd_level.hpp"

namespace {
// The searches of each level this build holds, against plain loops.
template <typename Level>
class FindByteLevel : public AtEachLevel<Level> {};
TYPED_TEST_SUITE(FindByteLevel, SimdLevels);

constexpr std::size_t k_longest = 200;
// Spans start at every offset from a 32-byte boundary: every alignment of every vector step.
constexpr std::size_t k_offsets = 32;

// Bytes that are none of those searched for, yet look like them: Shift_JIS lead bytes, 0x8d,
// 0x8a and 0x89 (CR, LF and TAB with the high bit set, the same low four bits), 0x1A, and
// bytes next to TAB, LF and CR.
constexpr unsigned char k_others[] = {'a',  0x00, 0x08, 0x0b, 0x0c, 0x0e, 0x1a, 0x20, 0x7f, 0x81,
                                      0x89, 0x8a, 0x8d, 0x9f, 0xe0, 0xea, 0xed, 0xfc, 0xff};

// What each search returns on [P, END), found one byte at a time.
struct Plain {
  std::vector<const char*> tabs;
  const char* either;
};
Plain plain(const char* p, const char* end) {
  Plain want{{}, end};
  for (const char* q = p; q < end; ++q) {
    if (*q == '\t') want.tabs.push_back(q);
    if (want.either == end && (*q == '\n' || *q == '\r')) want.either = q;
  }
  return want;
}

// The first TAB in [P, END), or END, by each_byte() of LEVEL stopping at it.
template <SimdLevel level>
const char* first_tab(const char* p, const char* end) {
  const char* hit = end;
  each_byte<level>(p, end, '\t', [&hit](const char* at) {
    hit = at;
    return true;
  });
  return hit;
}

// Checks every search of LEVEL on [P, END) against plain(); WHAT names the span.
template <SimdLevel level>
void check_span(const char* p, const char* end, const std::string& what) {
  const Plain want = plain(p, end);
  std::vector<const char*> tabs;
  each_byte<level>(p, end, '\t', [&tabs](const char* at) {
    tabs.push_back(at);
    return false;
  });
  ASSERT_EQ(tabs, want.tabs) << what;
  ASSERT_EQ(first_tab<level>(p, end), want.tabs.empty() ? end : want.tabs.front()) << what;
  ASSERT_EQ(find_either<level>(p, end, '\n', '\r'), want.either) << what;
  // The far search takes over where the short one stops, wherever that is.
  ASSERT_EQ(find_either<level>(p, end, '\n', '\r', find_line_end<level>), want.either) << what;
}

std::string where(std::size_t from, std::size_t size, std::size_t at = SIZE_MAX) {
  std::string text = "from " + std::to_string(from) + " size " + std::to_string(size);
  if (at != SIZE_MAX) text += " target at " + std::to_string(at);
  return text;
}

// Random text of the bytes searched for among their look-alikes, every span of every length
// and alignment: the vector steps, the overlapping tail and the narrower level below each
// must agree with the plain loops.
TYPED_TEST(FindByteLevel, AgreesWithAPlainScan) {
  std::mt19937 random(7);
  alignas(32) char text[k_offsets + k_longest];
  for (int round = 0; round < 4; ++round) {
    for (char& c : text) {
      const unsigned pick = random() % (sizeof k_others + 4);
      c = static_cast<char>(pick < sizeof k_others ? k_others[pick] : "\t\n\r\t"[pick % 4]);
    }
    for (std::size_t from = 0; from < k_offsets; ++from) {
      for (std::size_t size = 0; size <= k_longest; ++size) {
        check_span<TestFixture::level>(text + from, text + from + size, where(from, size));
      }
    }
  }
}

// One byte searched for, at every place of every span, among look-alikes only: a search
// that stops short, runs past its span or takes a look-alike for it fails at that place.
TYPED_TEST(FindByteLevel, FindsAOneTargetAnywhere) {
  constexpr SimdLevel level = TestFixture::level;
  std::mt19937 random(11);
  alignas(32) char text[k_offsets + k_longest + 32];
  for (std::size_t from = 0; from < k_offsets; ++from) {
    for (std::size_t size = 0; size <= k_longest; ++size) {
      const char* p = text + from;
      const char* end = p + size;
      // Text before and after the span holds targets, so a search that looks past it fails.
      for (char& c : text) c = static_cast<char>(k_others[random() % sizeof k_others]);
      std::memset(text, '\t', from);
      std::memcpy(text + from + size, "\t\n\r\t\n\r\t\n", 8);
      for (std::size_t at = 0; at < size; ++at) {
        const char* target = p + at;
        const std::string what = where(from, size, at);
        for (char wanted : {'\t', '\n', '\r'}) {
          const char saved = *target;
          text[from + at] = wanted;
          if (wanted == '\t') {
            ASSERT_EQ(first_tab<level>(p, end), target) << what;
          } else {
            ASSERT_EQ(find_either<level>(p, end, '\n', '\r'), target) << what;
            ASSERT_EQ(find_either<level>(p, end, '\n', '\r', find_line_end<level>), target) << what;
          }
          text[from + at] = saved;
        }
      }
      ASSERT_EQ(first_tab<level>(p, end), end) << where(from, size);
      ASSERT_EQ(find_either<level>(p, end, '\n', '\r'), end) << where(from, size);
    }
  }
}

// Spans long enough for the scan to hand over to memchr, with at most one LF and one CR
// anywhere in them, or none.
TYPED_TEST(FindByteLevel, LongSpansWithFewHits) {
  std::mt19937 random(11);
  for (int round = 0; round < 2000; ++round) {
    std::string text(400, 'a');
    if (random() % 4 != 0) text[random() % text.size()] = '\n';
    if (random() % 4 != 0) text[random() % text.size()] = '\r';
    std::size_t from = random() % 40, size = random() % (text.size() - from + 1);
    const char* p = text.data() + from;
    const char* end = p + size;
    const char* either = p;
    while (either < end && *either != '\n' && *either != '\r') ++either;
    ASSERT_EQ(find_either<TestFixture::level>(p, end, '\n', '\r'), either) << where(from, size);
  }
}

// The search of whole reads for 0x1A, against a plain loop: spans of every alignment and of
// every length to past two of its widest steps, among look-alikes (the same low bits, the high
// bit set, neighbours), with 0x1A just outside them. The byte at every place alone, then at
// every place with more of it after.
TYPED_TEST(FindByteLevel, LongSearchFindsTheFirstByte) {
  constexpr SimdLevel level = TestFixture::level;
  constexpr std::size_t k_long = 1100;
  constexpr unsigned char k_look_alikes[] = {0x9a, 0x1b, 0x19, 0x0a, 0x3a, 0x5a,
                                             0xfa, 0x8a, 0x00, 0xff, 'a'};
  std::mt19937 random(17);
  alignas(32) static char text[k_offsets + k_long + 64];
  for (std::size_t from = 0; from < k_offsets; ++from) {
    for (std::size_t size = 0; size <= k_long; size += from % 2 == 0 ? 1 : 1 + random() % 7) {
      for (char& c : text) c = static_cast<char>(k_look_alikes[random() % sizeof k_look_alikes]);
      const char* p = text + from;
      const char* end = p + size;
      std::memset(text, k_end_of_text, from);
      std::memset(text + from + size, k_end_of_text, 64);
      ASSERT_EQ(find_byte_long<level>(p, end, k_end_of_text), end) << where(from, size);
      for (std::size_t at = 0; at < size; ++at) {
        const char saved = text[from + at];
        text[from + at] = k_end_of_text;
        ASSERT_EQ(find_byte_long<level>(p, end, k_end_of_text), p + at) << where(from, size, at);
        text[from + at] = saved;
      }
      for (std::size_t at = size; at-- > 0;) {
        text[from + at] = k_end_of_text;
        ASSERT_EQ(find_byte_long<level>(p, end, k_end_of_text), p + at) << where(from, size, at);
      }
    }
  }
}

TYPED_TEST(FindByteLevel, StopsWhenAsked) {
  std::string text(40, '\t');
  int calls = 0;
  EXPECT_TRUE(each_byte<TestFixture::level>(text.data(), text.data() + text.size(), '\t',
                                            [&calls](const char*) { return ++calls == 3; }));
  EXPECT_EQ(calls, 3);
}

TEST(SameBytes, ComparesEveryByte) {
  std::string a(40, 'x');
  for (std::size_t size = 0; size <= a.size(); ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      std::string b = a.substr(0, size);
      EXPECT_TRUE(same_bytes(a.substr(0, size), b));
      b[at] = 'y';
      EXPECT_FALSE(same_bytes(a.substr(0, size), b)) << "size " << size << " at " << at;
    }
  }
  EXPECT_FALSE(same_bytes("ab", "abc"));
}
}  // namespace

namespace {
// The search for a line end past a row's fields, at every length and offset, against a plain
// loop.
TYPED_TEST(FindByteLevel, LineEndFoundPastAnyLength) {
  constexpr SimdLevel level = TestFixture::level;
  std::mt19937 random(13);
  std::string text(700, 'x');
  for (int round = 0; round < 200; ++round) {
    std::fill(text.begin(), text.end(), 'x');
    for (int ends = 0; ends < 2; ++ends) text[random() % text.size()] = "\n\r"[random() % 2];
    for (std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{31}, std::size_t{63}}) {
      for (std::size_t size = 0; from + size <= text.size(); size += 1 + random() % 9) {
        const char* p = text.data() + from;
        const char* end = p + size;
        const char* want = p;
        while (want < end && *want != '\n' && *want != '\r') ++want;
        ASSERT_EQ(find_line_end<level>(p, end), want) << "from " << from << " size " << size;
      }
    }
  }
}
}  // namespace
