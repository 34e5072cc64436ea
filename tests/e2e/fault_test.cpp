// The program under faults: failing writes and reads, an output name that appears while it
// runs, signals, a closed standard output. Whatever happens, the output name holds a whole,
// correct table or nothing, and no temporary file is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/expected.hpp"
#include "support/run_program.hpp"

namespace {
namespace fs = std::filesystem;

const std::string k_program = program_under_test(RUVENKAL_PROGRAM);
const std::vector<std::string> k_args = {"in.tsv", "out.tsv", "kk", "ln"};
const std::vector<std::string> k_only_input = {"in.tsv"};

// A table of ROWS rows, one group each.
std::string table(int rows) {
  std::string text = "k\tn\tnote\r\n";
  for (int i = 0; i < rows; ++i) text += std::to_string(i) + "\t1\tsome text for the row\r\n";
  return text;
}

bool has_temp_file(const fs::path& dir) {
  for (const auto& name : list_dir(dir)) {
    if (name.starts_with(".ruvenkal-")) return true;
  }
  return false;
}

// Waits until the program has created its temporary output file.
bool wait_for_temp_file(const fs::path& dir) {
  for (int i = 0; i < 10000; ++i) {
    if (has_temp_file(dir)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The input as a FIFO, so that the test decides when the program sees each byte.
class FifoInput {
 public:
  explicit FifoInput(const fs::path& path) : path_(path) { mkfifo(path.c_str(), 0600); }
  ~FifoInput() { close_input(); }
  // Opens the writing end; it waits for the program to open the reading end.
  void open_input() { fd_ = open(path_.c_str(), O_WRONLY); }
  void send(const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  void close_input() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  fs::path path_;
  int fd_ = -1;
};

// Starts the program on the FIFO INPUT in DIR, sends it FIRST, and waits until it has
// created its temporary output: the run is then under way, waiting for more input. IN_CHILD
// runs just before the program starts.
Running start_mid_run(const TempDir& dir, FifoInput& input, const std::string& first,
                      const std::function<void()>& in_child = {}) {
  Running running = start_program(k_program, k_args, dir.path(), in_child);
  input.open_input();
  input.send(first);
  EXPECT_TRUE(wait_for_temp_file(dir.path()));
  return running;
}

TEST(Faults, WriteFailureLeavesNothing) {
  TempDir dir;
  write_file(dir / "in.tsv", table(20000));
  Outcome outcome = run_program(k_program, k_args, dir.path(), [] {
    signal(SIGXFSZ, SIG_IGN);  // so that write fails with EFBIG instead
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(outcome.status, status_of(-22));
  EXPECT_EQ(outcome.out, expected::output_write("out.tsv"));
  EXPECT_EQ(list_dir(dir.path()), k_only_input);
}

TEST(Faults, ReadFailureMidInputLeavesNothing) {
  TempDir dir;
  write_file(dir / "in.tsv", table(20000));
  Outcome outcome = run_program(k_program, k_args, dir.path(), [] {
    setenv("LD_PRELOAD", RUVENKAL_FAIL_IO_SHIM, 1);
    // A sanitized program wants its runtime first; the shim wraps only two calls.
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    setenv("RUVENKAL_FAIL_READ_AFTER", "3000", 1);
  });
  EXPECT_EQ(outcome.status, status_of(-12));
  EXPECT_EQ(outcome.out, expected::input_read("in.tsv"));
  EXPECT_EQ(list_dir(dir.path()), k_only_input);
}

// The disk fails to take the output while the run goes on. The sync before publishing may then
// report success, so the failure seen on the way must be enough to publish nothing.
TEST(Faults, SyncFailureDuringTheRunLeavesNothing) {
  TempDir dir, marks;
  const fs::path synced = marks / "synced";
  FifoInput input(dir / "in.tsv");
  // About 12 MB of output: the run asks for a sync on the way.
  const std::string rows = table(400000);
  Running running = start_mid_run(dir, input, rows, [&synced] {
    setenv("LD_PRELOAD", RUVENKAL_FAIL_IO_SHIM, 1);
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    setenv("RUVENKAL_FAIL_DATASYNC", synced.c_str(), 1);
  });
  for (int i = 0; i < 20000 && !fs::exists(synced); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(fs::exists(synced));
  input.close_input();
  Outcome outcome = finish(running);
  EXPECT_EQ(outcome.status, status_of(-22));
  EXPECT_EQ(outcome.out, expected::output_write("out.tsv"));
  EXPECT_EQ(list_dir(dir.path()), k_only_input);
}

TEST(Faults, OutputThatAppearsDuringTheRunIsKept) {
  TempDir dir;
  FifoInput input(dir / "in.tsv");
  Running running = start_mid_run(dir, input, "k\tn\n");
  write_file(dir / "out.tsv", "someone else's file");
  input.send("A\t1\nA\t2\n");
  input.close_input();
  Outcome outcome = finish(running);
  EXPECT_EQ(outcome.status, status_of(-16));
  EXPECT_EQ(outcome.out, expected::output_exists("out.tsv"));
  EXPECT_EQ(read_file(dir / "out.tsv"), "someone else's file");
  EXPECT_FALSE(has_temp_file(dir.path()));
}

TEST(Faults, InterruptedRunLeavesNothing) {
  // Early, and once megabytes of output have gone out and syncing on the way has begun.
  for (const std::string& first : {std::string("k\tn\nA\t1\n"), table(400000)}) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(strsignal(sig));
      TempDir dir;
      FifoInput input(dir / "in.tsv");
      Running running = start_mid_run(dir, input, first);
      kill(running.pid, sig);
      Outcome outcome = finish(running);
      EXPECT_EQ(outcome.signal, sig);
      EXPECT_EQ(list_dir(dir.path()), k_only_input);
    }
  }
}

TEST(Faults, KilledRunPublishesNothing) {
  TempDir dir;
  FifoInput input(dir / "in.tsv");
  Running running = start_mid_run(dir, input, "k\tn\nA\t1\n");
  kill(running.pid, SIGKILL);
  EXPECT_EQ(finish(running).signal, SIGKILL);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "out.tsv")));
}

TEST(Faults, ClosedStandardOutputStillGivesTheCode) {
  auto close_stdout = [] { close(STDOUT_FILENO); };
  TempDir dir;
  write_file(dir / "in.tsv", table(3));
  EXPECT_EQ(run_program(k_program, {"in.tsv"}, dir.path(), close_stdout).status, status_of(-51));
  EXPECT_EQ(run_program(k_program, {"in.tsv", "out.tsv", "kx"}, dir.path(), close_stdout).status,
            status_of(-31));
  EXPECT_EQ(run_program(k_program, k_args, dir.path(), close_stdout).status, 0);
  EXPECT_EQ(read_file(dir / "out.tsv"),
            "k\tn\tnote\r\n0\t1\tsome text for the row\t\r\n"
            "1\t1\tsome text for the row\t\r\n"
            "2\t1\tsome text for the row\t\r\n");
}
}  // namespace
