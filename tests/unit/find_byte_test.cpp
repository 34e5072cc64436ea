#include "textio/find_byte.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "textio/line_end.hpp"
#include "textio/same_bytes.hpp"

namespace {
// Every span of every length up to 70 at every offset of random text over a small alphabet,
// against a plain loop: the word-wide scans have a head, a body and an overlapping tail, and
// each must agree with it.
TEST(FindByte, AgreesWithAPlainScan) {
  std::mt19937 random(7);
  const char alphabet[] = {'a', '\t', '\n', '\r', '\x08', '\x89', '\0'};
  for (int round = 0; round < 30; ++round) {
    std::string text(90, ' ');
    for (char& c : text) c = alphabet[random() % sizeof alphabet];
    for (std::size_t from = 0; from < 20; ++from) {
      for (std::size_t size = 0; from + size <= text.size() && size <= 70; ++size) {
        const char* p = text.data() + from;
        const char* end = p + size;
        std::vector<const char*> want, got;
        for (const char* q = p; q < end; ++q) {
          if (*q == '\t') want.push_back(q);
        }
        each_byte(p, end, '\t', [&got](const char* at) {
          got.push_back(at);
          return false;
        });
        ASSERT_EQ(got, want) << "from " << from << " size " << size;
        const char* first = want.empty() ? end : want.front();
        ASSERT_EQ(find_byte(p, end, '\t'), first);
        const char* either = p;
        while (either < end && *either != '\n' && *either != '\r') ++either;
        ASSERT_EQ(find_either(p, end, '\n', '\r'), either) << "from " << from << " size " << size;
        const char* last = want.empty() ? nullptr : want.back();
        ASSERT_EQ(find_last_byte(p, end, '\t'), last) << "from " << from << " size " << size;
        const char* other = nullptr;
        for (const char* q = end; q > p && other == nullptr;) {
          if (*--q != '\n' && *q != '\r') other = q;
        }
        ASSERT_EQ(find_last_other(p, end, '\n', '\r'), other)
            << "from " << from << " size " << size;
      }
    }
  }
}

// Spans long enough for the scan to hand over to memchr, with at most one LF and one CR
// anywhere in them, or none.
TEST(FindByte, LongSpansWithFewHits) {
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
    ASSERT_EQ(find_either(p, end, '\n', '\r'), either) << "from " << from << " size " << size;
  }
}

TEST(FindByte, StopsWhenAsked) {
  std::string text(40, '\t');
  int calls = 0;
  EXPECT_TRUE(each_byte(text.data(), text.data() + text.size(), '\t',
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
TEST(LineEnd, FoundPastAnyLength) {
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
        ASSERT_EQ(find_line_end(p, end), want) << "from " << from << " size " << size;
      }
    }
  }
}
}  // namespace
