#include "textio/line_reader.hpp"

#include <gtest/gtest.h>

// Limits on the address space, for a test of memory that cannot be had: Linux, and no
// sanitizer, whose shadow memory no such limit allows.
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define RUVENKAL_ADDRESS_LIMIT 1
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "codes.hpp"
#include "support/memory_io.hpp"

namespace {
using namespace std::string_literals;

// Every line READER delivers, or the code that stopped it.
std::vector<std::string> read_all(ByteSource& source, int* stop = nullptr,
                                  std::size_t block = std::size_t{1} << 20) {
  LineReader reader(source, block);
  std::vector<std::string> lines;
  std::string_view line;
  int got;
  while ((got = reader.read_line<k_simd_default>(line)) == 1) lines.emplace_back(line);
  if (stop != nullptr) *stop = got;
  return lines;
}

struct Case {
  const char* name;
  std::string input;
  std::vector<std::string> want;
};

const Case k_cases[] = {
    {"lines end at LF", "a\nb\n", {"a", "b"}},
    {"no input, no line", "", {}},
    {"last line without LF", "a\nb", {"a", "b"}},
    {"CR LF ends a line", "a\r\nb\r\n", {"a", "b"}},
    {"CR dropped wherever it stands", "a\rb\r\r\nc\r", {"ab", "c"}},
    {"line of CR LF only is blank", "\r\n", {""}},
    {"trailing CRs alone are no line", "a\n\r\r", {"a"}},
    {"Ctrl-Z ends the input",
     "a\nb\x1a"
     "c\nd\n",
     {"a", "b"}},
    {"Ctrl-Z at a line start",
     "a\n\x1a"
     "b\n",
     {"a"}},
    {"NUL is an ordinary byte", "a\0b\tc\n"s, {"a\0b\tc"s}},
    {"blank lines are lines", "\n\na\n", {"", "", "a"}},
    {"a CR before the LF of a line with other CRs", "a\rb\r\nc\n", {"ab", "c"}},
};

TEST(LineReader, DeliversLinesUnderTextModeRules) {
  for (const Case& c : k_cases) {
    // Whole, and in tiny pieces so that every byte lands at a block boundary once; into a
    // large buffer, and into a tiny one that has to grow.
    for (std::size_t chunk : {std::string::npos, std::size_t{1}, std::size_t{3}}) {
      for (std::size_t block : {std::size_t{1} << 20, std::size_t{2}}) {
        MemorySource source(c.input, chunk);
        EXPECT_EQ(read_all(source, nullptr, block), c.want)
            << c.name << " (chunk " << chunk << ", block " << block << ")";
      }
    }
  }
}

// The lines of INPUT under the text-mode rules, one rule at a time: the input ends at its first
// 0x1A, every CR goes, LF ends a line, and a last piece with nothing left in it is no line.
std::vector<std::string> plain_lines(const std::string& input) {
  std::string text = input.substr(0, input.find('\x1a'));
  std::erase(text, '\r');
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
    lines.push_back(text.substr(start, lf - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Every line read_line() of LEVEL delivers from SOURCE, or the code that stopped it.
template <SimdLevel level>
std::vector<std::string> read_all_at(ByteSource& source, std::size_t block) {
  LineReader reader(source, block);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.read_line<level>(line) == 1) lines.emplace_back(line);
  return lines;
}

// Runs of wide rows and of short ones in turn, so that the search for line ends goes over to
// the one for long spans and back, at every level: ends in LF and CR LF, CRs anywhere, look-alike
// bytes, now and then a 0x1A, read in pieces of many sizes.
TEST(LineReader, WideAndShortRowsInTurnAtEveryLevel) {
  constexpr unsigned char k_bytes[] = {'a', '\t', 0x8a, 0x8d, 0x0b, 0x1b, 0x9a, 0x81, 0xfc, '0'};
  std::mt19937 random(23);
  for (int round = 0; round < 60; ++round) {
    std::string input;
    for (int run = 0; run < 8; ++run) {
      const bool wide = random() % 2 == 0;
      for (int row = 1 + random() % 5; row > 0; --row) {
        std::size_t size = wide ? 60 + random() % 700 : random() % 70;
        for (std::size_t i = 0; i < size; ++i) input += static_cast<char>(k_bytes[random() % 10]);
        if (random() % 8 == 0) input[input.size() - random() % (size + 1)] = '\r';
        input += random() % 2 == 0 ? "\n" : "\r\n";
      }
    }
    if (random() % 4 == 0) input[random() % input.size()] = '\x1a';
    if (random() % 2 == 0) input.pop_back();
    const std::vector<std::string> want = plain_lines(input);
    for (std::size_t chunk : {std::string::npos, std::size_t{1}, std::size_t{97}}) {
      for (std::size_t block : {std::size_t{1} << 20, std::size_t{300}}) {
        const std::string what = "round " + std::to_string(round) + " chunk " +
                                 std::to_string(chunk) + " block " + std::to_string(block);
        MemorySource portable(input, chunk);
        ASSERT_EQ(read_all_at<SimdLevel::portable>(portable, block), want) << what;
#if defined(RUVENKAL_SSE2)
        MemorySource sse2(input, chunk);
        ASSERT_EQ(read_all_at<SimdLevel::sse2>(sse2, block), want) << what;
#endif
#if defined(RUVENKAL_AVX2)
        if (simd_level() == SimdLevel::avx2) {
          MemorySource avx2(input, chunk);
          ASSERT_EQ(read_all_at<SimdLevel::avx2>(avx2, block), want) << what;
        }
#endif
      }
    }
  }
}

TEST(LineReader, LinesLongerThanTheBufferArriveWhole) {
  std::string longest(5'000'000, 'x');
  longest[1234] = '\r';
  std::string input = "short\n" + longest + "\r\n" + "tail";
  std::string want = longest;
  want.erase(1234, 1);
  MemorySource source(input, 700'000);
  EXPECT_EQ(read_all(source), (std::vector<std::string>{"short", want, "tail"}));
}

// Lines of megabytes with CRs in them, read a byte at a time as a slow pipe delivers them.
// Each read must cost time for its new bytes only: searching the whole line again for its LF
// after every read takes hours here, not milliseconds.
TEST(LineReader, LongLinesWithCrsFromOneByteReadsStayLinear) {
  std::string one_cr(1'000'000, 'x');
  one_cr[3] = '\r';
  std::string many_crs;
  for (int i = 0; i < 250'000; ++i) many_crs += "A\t1\r";
  const std::string input = one_cr + "\n" + many_crs;
  std::string want_one = one_cr, want_many;
  want_one.erase(3, 1);
  for (int i = 0; i < 250'000; ++i) want_many += "A\t1";
  MemorySource source(input, 1);
  EXPECT_TRUE(read_all(source) == (std::vector<std::string>{want_one, want_many}));
}

TEST(LineReader, ReadErrorIsNotEndOfInput) {
  MemorySource source("a\nb\nc\n", std::string::npos, 3);
  int stop = 0;
  EXPECT_EQ(read_all(source, &stop), (std::vector<std::string>{"a"}));
  EXPECT_EQ(stop, code::input_read);
}
}  // namespace

namespace {
// A kept line stays as it was while the reader goes on, whether it was copied (a short line
// with more read after it) or its buffer was handed over (a line longer than what follows it
// in the buffer), and the lines after it come out whole, in either case.
TEST(LineReader, KeptLineOutlivesLaterReads) {
  const std::string long_line(5000, 'x');
  for (const std::string& first : {"short"s, long_line}) {
    for (std::size_t chunk : {std::size_t{3}, std::string::npos}) {
      const std::string input = first + "\nnext\r\n" + long_line + "y\nlast";
      MemorySource source(input, chunk);
      LineReader reader(source, 16);
      KeptLine kept;
      std::string_view line;
      ASSERT_EQ(reader.read_line<k_simd_default>(line), 1);
      reader.keep(line, kept);
      std::vector<std::string> rest;
      while (reader.read_line<k_simd_default>(line) == 1) rest.emplace_back(line);
      EXPECT_EQ(kept.text, first);
      EXPECT_EQ(rest, (std::vector<std::string>{"next", long_line + "y", "last"}));
      EXPECT_EQ(reader.position(), input.size());
    }
  }
}
}  // namespace

namespace {
#if defined(RUVENKAL_ADDRESS_LIMIT)
// Keeps a long line, sets it aside with the address space limited to just above what is in use,
// then reads on with the limit lifted. Exits 0 when the memory was refused and the line and
// those after it still came out whole. With a BLOCK larger than the line, setting it aside
// copies it; with a smaller one, the line keeps its buffer and the reader takes a new one.
[[noreturn]] void keep_without_memory(std::size_t block) {
  // Built in place: a freed temporary would leave the heap a free block to take the memory
  // from.
  constexpr std::size_t k_first = std::size_t{16} << 20, k_later = std::size_t{40} << 20;
  std::string input;
  input.reserve(k_first + k_later + 16);
  input.append(k_first, 'k').append("\nnext\n").append(k_later, 'z').append("\nlast\n");
  MemorySource source(input, std::size_t{1} << 20);
  LineReader reader(source, block);
  KeptLine kept;
  std::string_view line;
  if (reader.read_line<k_simd_default>(line) != 1) std::exit(3);
  reader.keep(line, kept);
  rlimit was{};
  getrlimit(RLIMIT_AS, &was);
  long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  rlimit tight = was;
  tight.rlim_cur =
      static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (256 << 10);
  bool refused = false;
  if (pages > 0 && setrlimit(RLIMIT_AS, &tight) == 0) {
    try {
      reader.set_aside(kept);
    } catch (const std::bad_alloc&) {
      refused = true;
    }
    setrlimit(RLIMIT_AS, &was);
  }
  if (!refused) std::exit(2);
  auto all = [](std::string_view text, std::size_t size, char c) {
    return text.size() == size && text.find_first_not_of(c) == std::string_view::npos;
  };
  // The kept line is looked at last, after the reads that overwrite the buffer it was in.
  bool whole = reader.read_line<k_simd_default>(line) == 1 && line == "next";
  whole = whole && reader.read_line<k_simd_default>(line) == 1 && all(line, k_later, 'z');
  whole = whole && reader.read_line<k_simd_default>(line) == 1 && line == "last" &&
          reader.read_line<k_simd_default>(line) == 0;
  std::exit(whole && all(kept.text, k_first, 'k') ? 0 : 1);
}
#endif

// A kept line whose copy finds no memory stays kept where it was, so that the reader still sets
// it aside before its buffer is overwritten, once memory can be had: it comes out whole.
TEST(LineReader, KeptLineWhoseCopyFindsNoMemoryStaysKept) {
#if !defined(RUVENKAL_ADDRESS_LIMIT)
  GTEST_SKIP() << "needs a limit on the address space (Linux, no sanitizer)";
#else
  // A fresh process: the address space limit is its own, and no freed block of an earlier test
  // waits in its heap to take the copy.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(keep_without_memory(std::size_t{32} << 20), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(keep_without_memory(std::size_t{1} << 20), ::testing::ExitedWithCode(0), "");
#endif
}

// A reader gone to any byte finds where the next line begins, looking no further than a stop,
// and under the text-mode rules: a 0x1A before the LF ends the input there.
TEST(LineReader, SkipLineFindsTheNextLineStartBeforeTheStop) {
  struct Skip {
    const char* name;
    std::string input;
    std::uint64_t from, stop;
    int want;
    std::uint64_t at;  // where the reader stands then, when the skip found a line
    std::string next;  // and the line it reads next
  };
  const Skip skips[] = {
      {"from inside a line", "abc\ndef\n", 1, 100, 1, 4, "def"},
      {"from its LF", "abc\ndef\n", 3, 100, 1, 4, "def"},
      {"a CR LF line end", "abc\r\ndef\n", 0, 100, 1, 5, "def"},
      {"the LF just before the stop", "abc\ndef\n", 0, 4, 1, 4, "def"},
      {"no LF before the stop", "abcdefgh\nx\n", 0, 5, 0, 0, ""},
      {"no LF before the input ends", "abc", 0, 100, 0, 0, ""},
      {"a 0x1A before the LF", "ab\x1a\ndef\n", 0, 100, 0, 0, ""},
      {"a blank line next", "a\n\nb\n", 0, 100, 1, 2, ""},
  };
  for (const Skip& s : skips) {
    SCOPED_TRACE(s.name);
    for (std::size_t chunk : {std::size_t{1}, std::size_t{100}}) {
      MemorySource source(s.input, chunk);
      LineReader reader(source, 2);
      ASSERT_TRUE(reader.seek(s.from));
      EXPECT_EQ(reader.skip_line(s.stop), s.want);
      if (s.want != 1) continue;
      EXPECT_EQ(reader.position(), s.at);
      std::string_view line;
      ASSERT_EQ(reader.read_line<k_simd_default>(line), 1);
      EXPECT_EQ(line, s.next);
    }
  }
}

// The input's end is known once the last line is read when a 0x1A or the data's end cut it.
TEST(LineReader, KnowsTheInputEndedAfterACutLastLine) {
  for (const std::string& input : {"a\nb\x1a\nc\n"s, "a\nb"s}) {
    MemorySource source(input);
    LineReader reader(source);
    std::string_view line;
    ASSERT_EQ(reader.read_line<k_simd_default>(line), 1);
    EXPECT_FALSE(reader.ended());
    ASSERT_EQ(reader.read_line<k_simd_default>(line), 1);
    EXPECT_EQ(line, "b");
    EXPECT_TRUE(reader.ended());
  }
}
}  // namespace
