#include "summation/group_writer.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "support/condense_memory.hpp"

namespace {
// A group line is its row copied in the pieces between its total cells, short pieces 32 bytes
// at a time: pieces of the lengths around that, in room made for the whole line (a writer of
// the usual size) and through the writer's own calls (one too small for that room, and for
// the longest lines), give the row's bytes and its totals, nothing more.
TEST(GroupLine, PiecesOfEveryLengthAroundTheCopiedBlock) {
  std::mt19937 random(26);
  const auto text = [&](std::size_t size) {
    std::string bytes;
    while (bytes.size() < size) bytes += static_cast<char>('a' + random() % 26);
    return bytes;
  };
  std::string input = "k\ta\tn\tb\tr\tc\n", want = "k\ta\tn\tb\tr\tc\r\n";
  // The last rows are longer than the small writer holds.
  std::vector<std::size_t> sizes(71);
  std::iota(sizes.begin(), sizes.end(), 0);
  sizes.insert(sizes.end(), {600, 601, 602});
  for (std::size_t size : sizes) {
    // Each piece of the line in turn is SIZE bytes long, the others of any length.
    const std::string key = "K" + std::to_string(size);
    const std::string a = text(size % 3 == 0 ? size : random() % 40);
    const std::string b = text(size % 3 == 1 ? size : random() % 40);
    // Not empty: a final TAB would not open the field.
    const std::string c = "z" + text(size % 3 == 2 ? size : random() % 40);
    input += key + "\t" + a + "\t1\t" + b + "\t2.5\t" + c + "\n";
    input += key + "\t" + a + "\t2\t" + b + "\t0.25\t" + c + "\n";
    want += key + "\t" + a + "\t3\t" + b + "\t2.750000\t" + c + "\t\r\n";
  }
  const std::vector<std::string> specs = {"kk", "ln", "dr"};
  for (std::size_t block : {std::size_t{1} << 20, std::size_t{512}}) {
    for (bool indexed : {true, false}) {
      MemoryRun run = condense_in_memory(input, specs, {.block = block, .indexed = indexed});
      ASSERT_EQ(run.result, code::ok);
      EXPECT_EQ(run.output, want) << "block " << block << ", indexed " << indexed;
    }
  }
}
}  // namespace
