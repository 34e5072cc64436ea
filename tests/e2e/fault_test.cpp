// The program under faults: failing writes and reads, an output name that appears while it
// runs, signals, a closed standard output. Whatever happens, the output name holds a whole,
// correct table or nothing, and no temporary file is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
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

// The program on THREADS threads ("" for its own choice) and, when CHUNK is not empty, ranges
// of CHUNK bytes.
std::function<void()> on_threads(const std::string& threads, const std::string& chunk = "") {
  return [threads, chunk] {
    setenv("RUVENKAL_THREADS", threads.c_str(), 1);
    if (!chunk.empty()) setenv("RUVENKAL_CHUNK", chunk.c_str(), 1);
  };
}

bool has_temp_file(const fs::path& dir) {
  for (const auto& name : list_dir(dir)) {
    if (name.starts_with(".ruvenkal-")) return true;
  }
  return false;
}

// Whether the process PID has a file open in DIR other than its input: the output it is
// writing, named or not.
bool has_output_open(pid_t pid, const fs::path& dir) {
  const std::string inside = dir.string() + "/", input = inside + "in.tsv";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::string target = fs::read_symlink(entry.path(), error).string();
    if (!error && target.starts_with(inside) && target != input) return true;
  }
  return false;
}

// Waits until the program PID has created its output file in DIR.
bool wait_for_output(pid_t pid, const fs::path& dir) {
  for (int i = 0; i < 10000; ++i) {
    if (has_output_open(pid, dir) || has_temp_file(dir)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Preloads the fault shim, with VARIABLE set to VALUE, into the program about to start.
void preload_shim(const char* variable, const char* value) {
  setenv("LD_PRELOAD", RUVENKAL_FAIL_IO_SHIM, 1);
  // A sanitized program wants its runtime first; the shim wraps only a few calls.
  const char* options = std::getenv("ASAN_OPTIONS");
  std::string all = options != nullptr && *options != '\0' ? std::string(options) + ":" : "";
  setenv("ASAN_OPTIONS", (all + "verify_asan_link_order=0").c_str(), 1);
  setenv(variable, value, 1);
}

// The two ways the output is written before it gets its name: as an unnamed file, and, where
// the file system cannot make one, as a named temporary file beside it. The portable build
// has the second way only.
enum class Pending { unnamed, named };
#if defined(RUVENKAL_PORTABLE_POSIX)
const Pending k_pending_ways[] = {Pending::named};
#else
const Pending k_pending_ways[] = {Pending::unnamed, Pending::named};
#endif
const char* name_of(Pending way) { return way == Pending::unnamed ? "unnamed" : "named"; }
void choose(Pending way) {
  if (way == Pending::named) preload_shim("RUVENKAL_FAIL_TMPFILE", "1");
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
// created its output file: the run is then under way, waiting for more input. IN_CHILD runs
// just before the program starts. With OUTSIDE set, the program runs in DIR's parent and names
// its files by their paths through DIR.
Running start_mid_run(const fs::path& dir, FifoInput& input, const std::string& first,
                      const std::function<void()>& in_child = {}, bool outside = false) {
  std::vector<std::string> args = k_args;
  if (outside) {
    for (int i : {0, 1}) args[i] = (dir.filename() / args[i]).string();
  }
  Running running = start_program(k_program, args, outside ? dir.parent_path() : dir, in_child);
  input.open_input();
  input.send(first);
  EXPECT_TRUE(wait_for_output(running.pid, dir));
  return running;
}

// A file size limit: the write fails with EFBIG, whether the caller ignores SIGXFSZ or leaves
// it to kill the process, as it does by default.
TEST(Faults, WriteFailureLeavesNothing) {
  for (bool ignored : {true, false}) {
    SCOPED_TRACE(ignored ? "SIGXFSZ ignored" : "SIGXFSZ by default");
    TempDir dir;
    write_file(dir / "in.tsv", table(20000));
    Outcome outcome = run_program(k_program, k_args, dir.path(), [ignored] {
      signal(SIGXFSZ, ignored ? SIG_IGN : SIG_DFL);
      struct rlimit limit = {4096, 4096};
      setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(outcome.status, status_of(-22));
    EXPECT_EQ(outcome.out, expected::output_write("out.tsv"));
    EXPECT_EQ(list_dir(dir.path()), k_only_input);
  }
}

TEST(Faults, ReadFailureMidInputLeavesNothing) {
  TempDir dir;
  write_file(dir / "in.tsv", table(20000));
  Outcome outcome = run_program(k_program, k_args, dir.path(),
                                [] { preload_shim("RUVENKAL_FAIL_READ_AFTER", "3000"); });
  EXPECT_EQ(outcome.status, status_of(-12));
  EXPECT_EQ(outcome.out, expected::input_read("in.tsv"));
  EXPECT_EQ(list_dir(dir.path()), k_only_input);
}

// The table is cut short after the run has seen its size: whether one thread or a range meets
// the early end, that is -12, and nothing is published. The file is cut as the program first
// reads it, its size at open taken.
TEST(Faults, TableCutShortUnderTheRunIsAReadError) {
  const std::string rows = table(400000);  // about 12 MB: read by range on every core
  for (const char* threads : {"1", "4"}) {
    for (std::size_t end : {std::size_t{5}, rows.size() / 3, rows.size() - 1}) {
      SCOPED_TRACE(std::string(threads) + " threads, end at " + std::to_string(end));
      TempDir dir;
      write_file(dir / "in.tsv", rows);
      const fs::path input = dir / "in.tsv";
      const Outcome outcome = run_traced(k_program, k_args, dir.path(), on_threads(threads),
                                         [&input, end](pid_t pid, const Call& call) {
                                           if (!call_on(pid, call, {SYS_read, SYS_pread64}, input))
                                             return true;
                                           fs::resize_file(input, end);
                                           return false;
                                         })
                                  .outcome;
      EXPECT_EQ(outcome.status, status_of(-12));
      EXPECT_EQ(outcome.out, expected::input_read("in.tsv"));
      EXPECT_EQ(list_dir(dir.path()), k_only_input);
    }
  }
}

// The table is cut short, and grown past its size at open before the program looks at the
// size again: bytes were lost all the same, so that is -12 too, not the end of the input.
TEST(Faults, TableCutAndGrownAgainUnderTheRunIsAReadError) {
  const std::string rows = table(400000);
  TempDir dir;
  write_file(dir / "in.tsv", rows);
  const fs::path input = dir / "in.tsv";
  bool cut = false;
  const Outcome outcome =
      run_traced(k_program, k_args, dir.path(), on_threads("1"), [&](pid_t pid, const Call& call) {
        if (!cut) {
          cut = call_on(pid, call, {SYS_read}, input);
          if (cut) fs::resize_file(input, rows.size() / 3);
          return true;
        }
        if (!call_on(pid, call, {SYS_fstat, SYS_newfstatat, SYS_statx}, input)) {
          return true;
        }
        fs::resize_file(input, rows.size() + 4096);
        return false;
      }).outcome;
  EXPECT_EQ(outcome.status, status_of(-12));
  EXPECT_EQ(outcome.out, expected::input_read("in.tsv"));
  EXPECT_EQ(list_dir(dir.path()), k_only_input);
}

// On several threads, by range: a bad sector far into the table is -12, a bad number before
// it is -41 with its own line number, whichever range reaches its failure first. The first
// failure in file order is the one reported.
TEST(Faults, FirstFailureInFileOrderWinsAcrossRanges) {
  std::string rows = table(400000);  // about 12 MB: read by range on every core
  const std::size_t bad_number = rows.find("\n", 2000000) + 1;  // a line about 2 MB in
  rows.insert(bad_number, "0\tx\tbad\r\n");
  const long line = 1 + std::count(rows.begin(), rows.begin() + bad_number, '\n');
  const std::string late = std::to_string(9000000), early = std::to_string(bad_number - 100);
  struct Shape {
    const char* name;
    std::string fail_at;
    int code;
    std::string out;
  };
  const Shape shapes[] = {
      {"bad number before the bad sector", late, -41, expected::not_number("n", line)},
      {"bad sector before the bad number", early, -12, expected::input_read("in.tsv")},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    TempDir dir;
    write_file(dir / "in.tsv", rows);
    Outcome outcome = run_program(k_program, k_args, dir.path(), [&shape] {
      setenv("RUVENKAL_THREADS", "4", 1);
      preload_shim("RUVENKAL_FAIL_PREAD_AT", shape.fail_at.c_str());
    });
    EXPECT_EQ(outcome.status, status_of(shape.code));
    EXPECT_EQ(outcome.out, shape.out);
    EXPECT_EQ(list_dir(dir.path()), k_only_input);
  }
}

// The disk fails to take the output while the run goes on. The sync before publishing may then
// report success, so the failure seen on the way must be enough to publish nothing.
TEST(Faults, SyncFailureDuringTheRunLeavesNothing) {
  TempDir dir, marks;
  const fs::path synced = marks / "synced";
  FifoInput input(dir / "in.tsv");
  // About 12 MB of output: the run asks for a sync on the way.
  const std::string rows = table(400000);
  Running running = start_mid_run(dir.path(), input, rows, [&synced] {
    preload_shim("RUVENKAL_FAIL_DATASYNC", synced.c_str());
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
  for (Pending way : k_pending_ways) {
    SCOPED_TRACE(name_of(way));
    TempDir dir;
    FifoInput input(dir / "in.tsv");
    Running running = start_mid_run(dir.path(), input, "k\tn\n", [way] { choose(way); });
    write_file(dir / "out.tsv", "someone else's file");
    input.send("A\t1\nA\t2\n");
    input.close_input();
    Outcome outcome = finish(running);
    EXPECT_EQ(outcome.status, status_of(-16));
    EXPECT_EQ(outcome.out, expected::output_exists("out.tsv"));
    EXPECT_EQ(read_file(dir / "out.tsv"), "someone else's file");
    EXPECT_FALSE(has_temp_file(dir.path()));
  }
}

// Every signal that ends the process: those from outside, and those that report a fault.
// The process dies by that signal, and nothing of the run is left, named or not.
TEST(Faults, InterruptedRunLeavesNothing) {
  std::vector<int> all = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                          SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSYS,  SIGRTMIN,
                          SIGRTMAX,  SIGSEGV, SIGBUS,  SIGILL,  SIGFPE,  SIGABRT, SIGTRAP};
  const std::vector<int> some = {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGSEGV};
  // Early, and once megabytes of output have gone out and syncing on the way has begun.
  const std::pair<std::string, const std::vector<int>*> runs[] = {{"k\tn\nA\t1\n", &all},
                                                                  {table(400000), &some}};
  for (Pending way : k_pending_ways) {
    for (const auto& [first, signals] : runs) {
      for (int sig : *signals) {
        SCOPED_TRACE(std::string(name_of(way)) + ", " + strsignal(sig) + ", " +
                     std::to_string(first.size()) + " bytes");
        TempDir dir;
        FifoInput input(dir / "in.tsv");
        Running running = start_mid_run(dir.path(), input, first, [way] { choose(way); });
        kill(running.pid, sig);
        Outcome outcome = finish(running);
        EXPECT_EQ(outcome.signal, sig);
        EXPECT_EQ(list_dir(dir.path()), k_only_input);
      }
    }
  }
}

// A signal while a large file is condensed by range on several threads: the worker threads
// hold the signals, the main thread takes them and cleans up. Sent as soon as the output
// exists, the signal nearly always lands mid-run; should the run have finished first, its
// output must be whole.
TEST(Faults, SignalDuringARunOnThreadsLeavesNothing) {
  const std::string rows = table(2000000);  // about 60 MB
  TempDir dir;
  write_file(dir / "in.tsv", rows);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    fs::remove(dir / "out.tsv");
    Running running =
        start_program(k_program, k_args, dir.path(), [] { setenv("RUVENKAL_THREADS", "4", 1); });
    ASSERT_TRUE(wait_for_output(running.pid, dir.path()));
    kill(running.pid, sig);
    Outcome outcome = finish(running);
    if (outcome.signal == sig) {
      EXPECT_EQ(list_dir(dir.path()), k_only_input);
    } else {
      EXPECT_EQ(outcome.status, 0);
      EXPECT_EQ(read_file(dir / "out.tsv").size(), rows.size() + 2000000);  // a TAB a row
    }
  }
}

// Nothing can catch SIGKILL: an unnamed output simply goes with the process. (A named one
// stays behind; it never gets the output's name.)
TEST(Faults, KilledRunLeavesNothing) {
  for (Pending way : k_pending_ways) {
    SCOPED_TRACE(name_of(way));
    TempDir dir;
    FifoInput input(dir / "in.tsv");
    Running running = start_mid_run(dir.path(), input, "k\tn\nA\t1\n", [way] { choose(way); });
    kill(running.pid, SIGKILL);
    EXPECT_EQ(finish(running).signal, SIGKILL);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "out.tsv")));
    if (way == Pending::unnamed) {
      EXPECT_EQ(list_dir(dir.path()), k_only_input);
    }
  }
}

// The output's directory is renamed while the run goes on: the output appears in it under its
// new name, and an interrupted run still leaves nothing there.
TEST(Faults, DirectoryRenamedDuringTheRun) {
  for (Pending way : k_pending_ways) {
    for (bool interrupted : {false, true}) {
      SCOPED_TRACE(std::string(name_of(way)) + (interrupted ? ", interrupted" : ""));
      TempDir top;
      fs::create_directory(top / "work");
      FifoInput input(top / "work" / "in.tsv");
      Running running = start_mid_run(
          top / "work", input, "k\tn\nA\t1\n", [way] { choose(way); }, true);
      fs::rename(top / "work", top / "moved");
      if (interrupted) {
        kill(running.pid, SIGTERM);
      } else {
        input.send("A\t2\nB\t3\n");
        input.close_input();
      }
      Outcome outcome = finish(running);
      if (interrupted) {
        EXPECT_EQ(outcome.signal, SIGTERM);
        EXPECT_EQ(list_dir(top / "moved"), k_only_input);
      } else {
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(read_file(top / "moved" / "out.tsv"), "k\tn\r\nA\t3\t\r\nB\t3\t\r\n");
        EXPECT_EQ(list_dir(top / "moved"), (std::vector<std::string>{"in.tsv", "out.tsv"}));
      }
      EXPECT_EQ(list_dir(top.path()), std::vector<std::string>{"moved"});
    }
  }
}

// A signal that arrives once the output has its name cannot undo the run: the exit code says
// what the file system shows.
TEST(Faults, SignalAsTheOutputAppearsStillMeansSuccess) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    TempDir dir;
    FifoInput input(dir / "in.tsv");
    Running running = start_mid_run(dir.path(), input, "k\tn\nA\t1\n");
    input.close_input();
    // A program that fails never publishes: the wait is bounded, and the outcome then says why.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(fs::symlink_status(dir / "out.tsv")) &&
           std::chrono::steady_clock::now() < deadline) {
    }
    kill(running.pid, SIGTERM);
    Outcome outcome = finish(running);
    ASSERT_EQ(outcome.signal, 0) << "attempt " << attempt;
    ASSERT_EQ(outcome.status, 0) << "attempt " << attempt;
    EXPECT_EQ(read_file(dir / "out.tsv"), "k\tn\r\nA\t1\t\r\n");
  }
}

// An output named as the program would name its own temporary file is still just a name.
TEST(Faults, OutputNamedLikeTheTemporaryFile) {
  TempDir dir;
  write_file(dir / "in.tsv", table(2));
  // The shell's PID is the program's, after exec: it names the first temporary file it tries.
  const std::string script =
      "exec \"$0\" in.tsv \".ruvenkal-$$-$(( ($$ * 2654435761) % 1000000 )).tmp\" kk ln";
  Outcome outcome =
      run_program("sh", {"-c", script, k_program}, dir.path(), [] { choose(Pending::named); });
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  auto names = list_dir(dir.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(read_file(dir / names[0]),
            "k\tn\tnote\r\n0\t1\tsome text for the row\t\r\n"
            "1\t1\tsome text for the row\t\r\n");
}

// Threads that cannot be started, the second, the last or all of them, leave the work to
// those that can, or to the main thread: the bytes are one thread's.
TEST(Faults, ThreadsThatCannotStartCostNothing) {
  TempDir dir;
  write_file(dir / "in.tsv", table(400000));  // about 12 MB: read by range on every core
  ASSERT_EQ(run_program(k_program, {"in.tsv", "one.tsv", "kk", "ln"}, dir.path(),
                        [] { setenv("RUVENKAL_THREADS", "1", 1); })
                .status,
            0);
  const std::string one = read_file(dir / "one.tsv");
  for (const char* failing : {"2", "4", "1,2,3,4"}) {
    SCOPED_TRACE(failing);
    fs::remove(dir / "out.tsv");
    Outcome outcome = run_program(k_program, k_args, dir.path(), [failing] {
      setenv("RUVENKAL_THREADS", "4", 1);
      preload_shim("RUVENKAL_FAIL_THREADS", failing);
    });
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(read_file(dir / "out.tsv") == one);
  }
}

// Wherever the address space is just enough for one thread, the default run succeeds too,
// with the same bytes, message and code: threads make do with what is left, down to none, and
// hold no more line buffers as long as the longest row than one thread does.
TEST(Faults, DefaultThreadsRunWhereOneThreadRuns) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit here allows";
#else
  constexpr std::size_t k_mib = std::size_t{1} << 20;
  struct Case {
    const char* name;
    std::string input;
  };
  std::string long_keys = "k\tn\r\n", long_notes = "k\tn\tnote\r\n";
  for (int row = 0; row < 6; ++row) long_keys += std::string(k_mib, 'A' + row / 2) + "\t1\r\n";
  for (int row = 0; row < 24; ++row) {
    long_notes += std::to_string(row / 3) + "\t1\t" + std::string(k_mib / 2, 'x') + "\r\n";
  }
  const Case cases[] = {
      {"ordinary rows", table(400000)},
      {"a long line", "k\tn\tnote\r\nA\t1\t" + std::string(20 * k_mib, 'x') + "\r\nA\t2\tz\r\n" +
                          table(100000).substr(10)},
      {"long keys", long_keys},
      {"long fields that are no key", long_notes},
      // Memory runs out on threads as the writer reads the long row: the run starts over
      // alone, in what the threads leave of the heap.
      {"a long row before a bad cell",
       table(2500) + "L\t1\t" + std::string(4 * k_mib, 'y') + "\r\nM\tx\tbad\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "in.tsv", c.input);
    auto run_at = [&dir](std::uint64_t limit, const char* threads, const char* chunk = "") {
      fs::remove(dir / "out.tsv");
      return run_program(k_program, k_args, dir.path(), [limit, threads, chunk] {
        // Laid out the same in every run (no random start): a limit one run of the program
        // fits in, the next does too, even to the loading of its libraries.
        personality(ADDR_NO_RANDOMIZE);
        struct rlimit space = {limit, limit};
        setrlimit(RLIMIT_AS, &space);
        setenv("RUVENKAL_THREADS", threads, 1);
        setenv("RUVENKAL_CHUNK", chunk, 1);
      });
    };
    const Outcome unlimited = run_at(RLIM_INFINITY, "1");
    auto as_one = [&unlimited](const Outcome& outcome) {
      return outcome.status == unlimited.status && outcome.out == unlimited.out;
    };
    // The least address space, to 16 KB, that one thread needs.
    std::uint64_t low = std::uint64_t{4} << 20, high = std::uint64_t{1} << 30;
    while (high - low > (std::uint64_t{16} << 10)) {
      const std::uint64_t middle = (low + high) / 2;
      (as_one(run_at(middle, "1")) ? high : low) = middle;
    }
    ASSERT_TRUE(as_one(run_at(high, "1")));
    const std::string one = unlimited.status == 0 ? read_file(dir / "out.tsv") : "";
    for (auto [threads, chunk] : {std::pair{"", ""}, {"4", ""}, {"2", "65536"}}) {
      SCOPED_TRACE(std::string(threads) + " threads, ranges of " + chunk + " at " +
                   std::to_string(high >> 10) + " KB");
      EXPECT_TRUE(as_one(run_at(high, threads, chunk)));
      if (unlimited.status == 0) {
        EXPECT_TRUE(read_file(dir / "out.tsv") == one);
      }
    }
  }
#endif
}

// Memory runs out in a line too long for it, in the title row or in a data row: -61, and
// nothing is left behind.
TEST(Faults, OutOfMemoryIsReported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here allows";
#else
  auto limited = [] {
    struct rlimit limit = {std::uint64_t{64} << 20, std::uint64_t{64} << 20};
    setrlimit(RLIMIT_AS, &limit);
  };
  TempDir dir;
  // 100 MB of NUL bytes, which are ordinary bytes of a line, as a sparse file.
  write_file(dir / "in.tsv", "k\tn\n");
  fs::resize_file(dir / "in.tsv", std::uint64_t{100} << 20);
  for (const char* input : {"in.tsv", "/dev/zero"}) {
    SCOPED_TRACE(input);
    Outcome outcome = run_program(k_program, {input, "out.tsv", "kk"}, dir.path(), limited);
    EXPECT_EQ(outcome.status, status_of(-61));
    EXPECT_EQ(outcome.out, expected::out_of_memory());
    EXPECT_EQ(list_dir(dir.path()), k_only_input);
  }
#endif
}

// A row of 20 MB, title or data, is held once: the run fits in an address space that two
// copies of the row would not fit in.
TEST(Faults, HugeRowIsHeldOnce) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here allows";
#else
  auto limited = [] {
    struct rlimit limit = {std::uint64_t{48} << 20, std::uint64_t{48} << 20};
    setrlimit(RLIMIT_AS, &limit);
    setenv("RUVENKAL_THREADS", "1", 1);
  };
  const std::string huge(std::size_t{20} << 20, 'x');
  std::string titles;
  for (int i = 0; titles.size() < huge.size(); ++i) titles += "c" + std::to_string(i) + "\t";
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> specs;
    std::string want;
  };
  const Case cases[] = {
      {"title row", titles + "\r\nA\t1\r\nA\t2\r\n", {"kc0", "lc1"}, titles + "\r\nA\t3\t\r\n"},
      {"data row",
       "k\tn\tnote\r\nA\t1\t" + huge + "\r\nA\t2\tz\r\n",
       {"kk", "ln"},
       "k\tn\tnote\r\nA\t3\t" + huge + "\t\r\n"},
      // Under a title row that ends in CR LF, CR line ends are dropped: the rows are one line.
      {"data rows with CR line ends",
       "k\tn\r\n" + huge + "\t1\r\t2\r",
       {"ln"},
       "k\tn\r\n" + huge + "\t1\t2\t\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "in.tsv", c.input);
    std::vector<std::string> args = {"in.tsv", "out.tsv"};
    args.insert(args.end(), c.specs.begin(), c.specs.end());
    Outcome outcome = run_program(k_program, args, dir.path(), limited);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(read_file(dir / "out.tsv") == c.want);
  }
#endif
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

struct ThreadCount {
  const char* threads;
  const char* chunk;
};
// One thread, the ranges of a default run, and ranges of a few rows, most of them past any end.
const ThreadCount k_thread_counts[] = {{"1", ""}, {"4", ""}, {"3", "100000"}};

// A file whose size at open was never true: its reads end before that size, and the size still
// says what it said. The file is read to its end, as if it held just those bytes: the output,
// the messages and the code of one thread on a file that holds them, whether the end falls in
// the title row, inside a row, at a line end or just before the last LF.
TEST(Faults, SizeAtOpenThatWasNeverTrueIsReadToItsEnd) {
  const std::string rows = table(400000);  // about 12 MB: read by range on every core
  const std::size_t ends[] = {5, rows.size() / 3, rows.find('\n', rows.size() / 2) + 1,
                              rows.size() - 1};
  for (std::size_t end : ends) {
    TempDir held;
    write_file(held / "in.tsv", rows.substr(0, end));
    const Outcome want = run_program(k_program, k_args, held.path(), on_threads("1"));
    for (const ThreadCount& count : k_thread_counts) {
      SCOPED_TRACE(std::string(count.threads) + " threads, ranges of " + count.chunk +
                   " bytes, end at " + std::to_string(end));
      TempDir dir;
      write_file(dir / "in.tsv", rows);
      Outcome outcome = run_program(k_program, k_args, dir.path(), [&] {
        on_threads(count.threads, count.chunk)();
        preload_shim("RUVENKAL_FAIL_END_AT", std::to_string(end).c_str());
      });
      EXPECT_EQ(outcome.status, want.status);
      EXPECT_EQ(outcome.out, want.out);
      EXPECT_EQ(list_dir(dir.path()), list_dir(held.path()));
      EXPECT_TRUE(read_file(dir / "out.tsv") == read_file(held / "out.tsv"));
    }
  }
}

// A sysfs attribute says it holds 4096 bytes and holds a few, as cat shows: the program reads
// what it holds, on one thread and on ranges of two bytes.
TEST(Faults, SysfsAttributeIsReadToItsEnd) {
  const char* const candidates[] = {"/sys/devices/system/cpu/possible",
                                    "/sys/devices/system/cpu/online", "/sys/kernel/address_bits",
                                    "/sys/kernel/mm/transparent_hugepage/enabled"};
  std::string path, bytes;
  for (const char* candidate : candidates) {
    std::error_code error;
    const std::string held = read_file(candidate);
    const auto size = fs::file_size(candidate, error);
    if (!error && !held.empty() && size > held.size()) {
      path = candidate;
      bytes = held;
      break;
    }
  }
  if (path.empty()) GTEST_SKIP() << "no sysfs attribute here says more than it holds";
  const std::string spec = "k" + bytes.substr(0, bytes.find_first_of("\t\r\n"));
  TempDir held;
  write_file(held / "in.tsv", bytes);
  const Outcome want =
      run_program(k_program, {"in.tsv", "out.tsv", spec}, held.path(), on_threads("1"));
  ASSERT_EQ(want.status, 0);
  for (const ThreadCount& count : {ThreadCount{"", ""}, ThreadCount{"3", "2"}}) {
    SCOPED_TRACE(std::string(path) + ", " + count.threads + " threads, ranges of " + count.chunk);
    TempDir dir;
    Outcome outcome = run_program(k_program, {path, "out.tsv", spec}, dir.path(),
                                  on_threads(count.threads, count.chunk));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, want.out);
    EXPECT_TRUE(read_file(dir / "out.tsv") == read_file(held / "out.tsv"));
  }
}

// Under a limit on CPU time, soft alone or hard too, however far off, the default run starts
// no more threads than one thread does, since several would spend more of that time in all,
// and it makes one thread's bytes. (A limit the run comes near is left to the benchmarks: when
// a run ends would be a timed test.)
TEST(Faults, CpuTimeLimitKeepsTheDefaultRunToOneThread) {
  TempDir dir;
  write_file(dir / "in.tsv", table(400000));  // about 12 MB: read by range on every core
  auto run = [&dir](const char* threads, struct rlimit limit) {
    fs::remove(dir / "out.tsv");
    return run_traced(k_program, k_args, dir.path(), [threads, limit] {
      setrlimit(RLIMIT_CPU, &limit);
      setenv("RUVENKAL_THREADS", threads, 1);
    });
  };
  struct rlimit none;
  ASSERT_EQ(getrlimit(RLIMIT_CPU, &none), 0);
  const Traced one = run("1", none);
  ASSERT_EQ(one.outcome.status, 0);
  const std::string want = read_file(dir / "out.tsv");
  if (run("", none).threads <= one.threads) {
    GTEST_SKIP() << "the default run here is one thread's, limit or not";
  }
  const struct rlimit limits[] = {{3600, none.rlim_max}, {3600, 3600}};
  for (const struct rlimit& limit : limits) {
    SCOPED_TRACE("hard limit " + std::to_string(limit.rlim_max));
    const Traced limited = run("", limit);
    EXPECT_EQ(limited.outcome.status, 0);
    EXPECT_EQ(limited.outcome.out, one.outcome.out);
    EXPECT_EQ(limited.threads, one.threads);
    EXPECT_TRUE(read_file(dir / "out.tsv") == want);
  }
}

// Wherever the stack is just large enough for one thread, the default run succeeds too, with
// the same bytes: choosing how many threads to run needs no more of it. The stack is laid out
// the same in every run (no random start), so the least limit is exact, to a page. One thread
// needs no more than 24 KiB, which `ls` runs in: the row loop keeps no large scratch on it.
TEST(Faults, DefaultThreadsRunInTheStackOneThreadRunsIn) {
  const int persona = personality(0xffffffff);
  if (persona == -1 || personality(persona | ADDR_NO_RANDOMIZE) == -1) {
    GTEST_SKIP() << "the stack cannot be laid out the same in every run here";
  }
  personality(persona);
  TempDir dir;
  write_file(dir / "in.tsv", table(400000));  // about 12 MB: read by range on every core
  // The values are one byte each, so that every run starts with the same environment: "x" is
  // no count, and the program chooses.
  auto run_at = [&dir](std::uint64_t stack, const char* threads) {
    fs::remove(dir / "out.tsv");
    return run_program(k_program, k_args, dir.path(), [stack, threads] {
      personality(ADDR_NO_RANDOMIZE);
      struct rlimit limit;
      getrlimit(RLIMIT_STACK, &limit);
      limit.rlim_cur = stack;
      setrlimit(RLIMIT_STACK, &limit);
      setenv("RUVENKAL_THREADS", threads, 1);
    });
  };
  // The least stack, to a page, that one thread needs.
  const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  std::uint64_t low = page, high = std::uint64_t{8} << 20;
  while (high - low > page) {
    const std::uint64_t middle = (low + high) / 2 / page * page;
    (run_at(middle, "1").status == 0 ? high : low) = middle;
  }
  const Outcome one = run_at(high, "1");
  ASSERT_EQ(one.status, 0);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_LE(high, std::uint64_t{24} << 10);  // the sanitizers' frames are larger
#endif
  const std::string want = read_file(dir / "out.tsv");
  for (const char* threads : {"x", "4"}) {
    SCOPED_TRACE(std::string(threads) + " threads at " + std::to_string(high >> 10) + " KB");
    const Outcome outcome = run_at(high, threads);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, one.out);
    EXPECT_TRUE(read_file(dir / "out.tsv") == want);
  }
}
}  // namespace

namespace {
// An interrupt (Ctrl-C) in the middle of a run, on either system: the run never reports
// success and leaves nothing behind. As a terminal does, the signal goes to the program's whole
// process group (under Wine that holds the launcher and the program, which Wine hands a console
// interrupt). On Linux the process dies by SIGINT; a Windows program ends with the status
// Windows gives an interrupted program, STATUS_CONTROL_C_EXIT.
TEST(Interrupt, EndsTheRunAsAFailure) {
  const bool windows = std::getenv("RUVENKAL_RUNNER") != nullptr;
  TempDir dir;
  FifoInput input(dir / "in.tsv");
  Running running = start_mid_run(dir.path(), input, "k\tn\nA\t1\n", [] { setpgid(0, 0); });
  kill(-running.pid, SIGINT);
  Outcome outcome = finish(running);
  if (windows) {
    EXPECT_EQ(outcome.status, 0xC000013A & 0xff);
  } else {
    EXPECT_EQ(outcome.signal, SIGINT);
  }
  EXPECT_EQ(list_dir(dir.path()), k_only_input);
}
}  // namespace
