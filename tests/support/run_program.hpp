#pragma once

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

// Runs the built program and collects what a batch script would see of it.
struct Outcome {
  int status = -1;  // the exit status as a shell sees it, 0 to 255; -1 when killed
  std::string out;  // standard output, byte for byte
  int signal = 0;   // the signal that killed it, if one did
};

// A started program whose standard output is still being collected.
struct Running {
  pid_t pid = -1;
  int out_fd = -1;
};

// Starts PROGRAM with ARGS in the directory DIR; IN_CHILD, when given, runs in the child just
// before the program replaces it (to set a limit or close a stream). RUVENKAL_RUNNER, when
// set, names a program that runs it instead (an emulator, say).
// The command line that runs PROGRAM with ARGS, behind RUVENKAL_RUNNER when that is set.
inline std::vector<std::string> command_words(const std::string& program,
                                              const std::vector<std::string>& args) {
  std::vector<std::string> words;
  if (const char* runner = std::getenv("RUVENKAL_RUNNER"); runner && *runner) {
    words.push_back(runner);
  }
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

// Replaces the process with WORDS, run in DIR.
[[noreturn]] inline void exec_in(std::vector<std::string> words, const std::filesystem::path& dir) {
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (chdir(dir.c_str()) == 0) execvp(argv[0], argv.data());
  _exit(127);
}

inline Running start_program(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& dir,
                             const std::function<void()>& in_child = {}) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    if (in_child) in_child();
    exec_in(command_words(program, args), dir);
  }
  close(pipe_fds[1]);
  return {pid, pipe_fds[0]};
}

// Collects the rest of the standard output of RUNNING and waits for it to end, unless the
// caller has waited already and gives ENDED, the wait status it got.
inline Outcome finish(Running running, std::optional<int> ended = std::nullopt) {
  Outcome outcome;
  char buf[4096];
  for (ssize_t got; (got = read(running.out_fd, buf, sizeof buf)) > 0;) {
    outcome.out.append(buf, got);
  }
  close(running.out_fd);
  int wstatus = ended.value_or(0);
  if (!ended) waitpid(running.pid, &wstatus, 0);
  outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  outcome.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  return outcome;
}

// The exit status of a traced run where this system lets no process be traced.
constexpr int k_untraceable = 125;

// A run watched through ptrace, and what was seen of it beside its outcome.
struct Traced {
  Outcome outcome;
  int threads = 0;  // the threads the program started
};

// A system call the traced program has entered.
using Call = __ptrace_syscall_info;

// Whether CALL, entered by the process PID, is one of NUMBERS (SYS_read, say) on a descriptor
// of the file PATH, given as its first argument.
inline bool call_on(pid_t pid, const Call& call, std::initializer_list<long> numbers,
                    const std::filesystem::path& path) {
  if (std::find(numbers.begin(), numbers.end(), static_cast<long>(call.entry.nr)) ==
      numbers.end()) {
    return false;
  }
  std::error_code error;
  const auto target = std::filesystem::read_symlink(
      "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(call.entry.args[0]), error);
  return !error && target == std::filesystem::absolute(path);
}

// Runs PROGRAM as run_program does, traced, counting the threads it starts. AT_CALL, when
// given, sees each system call the main thread enters once the program has begun, with the
// program stopped there, until it returns false. The standard output is read once the program
// has ended: enough for its messages.
inline Traced run_traced(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& dir, const std::function<void()>& in_child,
                         const std::function<bool(pid_t, const Call&)>& at_call = {}) {
  Running running = start_program(program, args, dir, [&in_child] {
    if (in_child) in_child();
    // LeakSanitizer stops the threads at the end with a ptrace of its own, which fails on
    // threads that are traced already.
    const char* options = std::getenv("ASAN_OPTIONS");
    std::string all = options != nullptr && *options != '\0' ? std::string(options) + ":" : "";
    setenv("ASAN_OPTIONS", (all + "detect_leaks=0").c_str(), 1);
    // Untraced, the stop below would never be reported: the run ends at once instead.
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(k_untraceable);
    raise(SIGSTOP);  // the tracer sets its options here, before the program starts
  });
  Traced traced;
  bool started = false;                        // the program has replaced the child
  bool watching = static_cast<bool>(at_call);  // stops at each call of the main thread
  int wstatus = 0;
  for (pid_t who; (who = waitpid(-1, &wstatus, __WALL)) > 0;) {
    if (!WIFSTOPPED(wstatus)) {
      if (who == running.pid) break;
      continue;
    }
    const int sig = WSTOPSIG(wstatus), event = wstatus >> 16;
    int deliver = 0;
    if (event == PTRACE_EVENT_EXEC) {
      started = true;
    } else if (event == PTRACE_EVENT_CLONE) {
      ++traced.threads;
    } else if (sig == (SIGTRAP | 0x80)) {
      Call call;
      if (ptrace(PTRACE_GET_SYSCALL_INFO, who, sizeof call, &call) > 0 &&
          call.op == PTRACE_SYSCALL_INFO_ENTRY) {
        watching = at_call(who, call);
      }
    } else if (sig == SIGSTOP) {
      // The child's own stop, or a new thread's first: nobody else sends one.
      if (!started) {
        ptrace(
            PTRACE_SETOPTIONS, who, nullptr,
            PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
      }
    } else if (event == 0) {
      deliver = sig;
    }
    const bool calls = who == running.pid && started && watching;
    ptrace(calls ? PTRACE_SYSCALL : PTRACE_CONT, who, nullptr, deliver);
  }
  traced.outcome = finish(running, wstatus);
  return traced;
}

// Runs PROGRAM as run_program does, but with a pseudo-terminal for standard output, set to
// pass bytes unchanged, and with LC_ALL set to LOCALE.
inline Outcome run_on_terminal(const std::string& program, const std::vector<std::string>& args,
                               const std::filesystem::path& dir, const char* locale) {
  int terminal = -1;
  pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid < 0) return {};
  if (pid == 0) {
    struct termios mode;
    tcgetattr(STDOUT_FILENO, &mode);
    cfmakeraw(&mode);
    tcsetattr(STDOUT_FILENO, TCSANOW, &mode);
    setenv("LC_ALL", locale, 1);
    exec_in(command_words(program, args), dir);
  }
  // Reading stops with EIO once the program, the terminal's last user, has ended.
  return finish({pid, terminal});
}

inline Outcome run_program(const std::string& program, const std::vector<std::string>& args,
                           const std::filesystem::path& dir,
                           const std::function<void()>& in_child = {}) {
  return finish(start_program(program, args, dir, in_child));
}

// The program the end-to-end tests run: RUVENKAL_TEST_PROGRAM when set (the Windows build,
// say, with RUVENKAL_RUNNER naming the emulator), else the one built beside the tests.
inline std::string program_under_test(const char* built) {
  const char* chosen = std::getenv("RUVENKAL_TEST_PROGRAM");
  return chosen != nullptr && *chosen != '\0' ? chosen : built;
}

// The exit status a shell sees for the program's result CODE.
inline int status_of(int code) { return code & 0xff; }

// A fresh, empty directory that is removed with the object.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("ruvenkal-test-" + std::to_string(getpid()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The names in DIR, sorted.
inline std::vector<std::string> list_dir(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}
