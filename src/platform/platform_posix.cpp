// POSIX versions of the platform calls. On Linux the output is written as an unnamed file
// that only publishing names, so that even a killed run leaves nothing; elsewhere, or built
// with RUVENKAL_PORTABLE_POSIX, as a named temporary file beside the output that every
// failure and every catchable signal removes.
#include <fcntl.h>
#include <langinfo.h>
#include <limits.h>  // PTHREAD_STACK_MIN
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <locale.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>

#include "codes.hpp"
#include "platform/platform.hpp"

// The calls of Linux alone, but for the signals, which follow the system the program runs on:
// RUVENKAL_PORTABLE_POSIX leaves them out, so that the portable path is built and tested on
// Linux too.
#if defined(__linux__) && !defined(RUVENKAL_PORTABLE_POSIX)
#define RUVENKAL_LINUX_CALLS 1
#endif

namespace platform {

namespace {
int fd_of(Handle handle) { return static_cast<int>(handle); }

// Every signal whose default action ends the process, but those the program ignores
// (SIGPIPE, SIGXFSZ) and SIGKILL, which nothing can catch.
// Those that report a fault of the thread they hit, which a thread cannot hold off.
const int k_fault_signals[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};
// Those that come from outside. SIGIO and SIGPWR end a process on Linux only; elsewhere they
// are ignored by default and must stay so.
const int k_outside_signals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1,   SIGUSR2,
                                 SIGALRM,   SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF,
#if defined(__linux__)
                                 SIGSTKFLT, SIGIO,   SIGPWR
#endif
};

// Calls EACH with every signal from outside whose default action ends the process.
template <typename Each>
void each_outside_signal(Each&& each) {
  for (int sig : k_outside_signals) each(sig);
#if defined(SIGRTMIN)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) each(sig);
#endif
}

template <typename Each>
void each_fatal_signal(Each&& each) {
  for (int sig : k_fault_signals) each(sig);
  each_outside_signal(each);
}

sigset_t outside_set() {
  sigset_t set;
  sigemptyset(&set);
  each_outside_signal([&set](int sig) { sigaddset(&set, sig); });
  return set;
}

// The named temporary file a fatal signal removes, relative to its directory, as a
// NUL-terminated name. It is written only while all signals are blocked, so the handler never
// sees half a name.
int guarded_directory = -1;
char* guarded_name = nullptr;

extern "C" void remove_and_reraise(int sig) {
  if (guarded_name != nullptr) unlinkat(guarded_directory, guarded_name, 0);
  signal(sig, SIG_DFL);
  raise(sig);  // delivered as the handler returns, now to the default action
}

// While NAME is not empty, a fatal signal removes the file NAME in DIRECTORY before the
// process dies.
void guard(int directory, const std::string& name) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  delete[] guarded_name;
  guarded_name = nullptr;
  guarded_directory = directory;
  if (!name.empty()) {
    guarded_name = new char[name.size() + 1];
    std::memcpy(guarded_name, name.c_str(), name.size() + 1);
    static bool installed = false;
    if (!installed) {
      installed = true;
      each_fatal_signal([](int sig) {
        struct sigaction action {};
        // A signal the caller ignores (nohup, say) stays ignored.
        if (sigaction(sig, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) return;
        action.sa_handler = remove_and_reraise;
        action.sa_flags = 0;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
      });
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// The part of PATH before its last component, "." when there is none.
std::string directory_of(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return ".";
  return slash == path ? std::string("/") : std::string(path, slash);
}

// Creates an unnamed file in DIRECTORY, where its file system can make one and this process
// can name it later: by the descriptor itself, or through /proc. -1 otherwise.
int create_unnamed([[maybe_unused]] int directory) {
#if defined(RUVENKAL_LINUX_CALLS)
  int fd = openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (access("/proc/self/fd", X_OK) != 0 && geteuid() != 0) {
    close(fd);
    return -1;
  }
  return fd;
#else
  return -1;
#endif
}

// Creates a new file with a name of its own beside the output, never the output's own name.
int create_named(PendingOutput& output) {
  const int directory = fd_of(output.directory);
  unsigned long seed = static_cast<unsigned long>(getpid()) * 2654435761UL;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = ".ruvenkal-" + std::to_string(getpid()) + "-" +
                       std::to_string((seed + attempt) % 1000000) + ".tmp";
    if (name == output.name) continue;
    // Block the signals from before the file exists until the handler knows it.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    int fd =
        openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    int err = errno;
    if (fd >= 0) {
      output.temp_name = std::move(name);
      guard(directory, output.temp_name);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (fd >= 0) return fd;
    if (err != EEXIST) return -1;
  }
  return -1;
}

// Gives the unnamed file FD the name NAME in DIRECTORY. Without the right to link a
// descriptor itself, the link goes through the file's entry in /proc.
int link_unnamed([[maybe_unused]] int fd, [[maybe_unused]] int directory,
                 [[maybe_unused]] const std::string& name) {
#if defined(RUVENKAL_LINUX_CALLS)
  if (linkat(fd, "", directory, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno == EEXIST) return -1;
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, self.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW);
#else
  errno = ENOTSUP;
  return -1;
#endif
}

// Gives the named file TEMP the name NAME in DIRECTORY, never replacing anything there: a
// rename that does not replace where the system has one, else a hard link, and then the old
// name goes.
int rename_named(int directory, const std::string& temp, const std::string& name) {
#if defined(RUVENKAL_LINUX_CALLS)
  if (renameat2(directory, temp.c_str(), directory, name.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
#endif
  if (linkat(directory, temp.c_str(), directory, name.c_str(), 0) != 0) return -1;
  unlinkat(directory, temp.c_str(), 0);
  return 0;
}

void close_directory(PendingOutput& output) {
  if (output.directory != k_no_handle) close(fd_of(output.directory));
  output.directory = k_no_handle;
}
}  // namespace

int open_input(const char* path, Handle& handle) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return code::input_open;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return code::input_open;
  }
  handle = fd;
  return code::ok;
}

long read_some(Handle handle, char* buf, std::size_t size) {
  for (;;) {
    ssize_t got = read(fd_of(handle), buf, size);
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) return -1;
  }
}

bool seek(Handle handle, std::uint64_t offset) {
  return lseek(fd_of(handle), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

long read_at(Handle handle, char* buf, std::size_t size, std::uint64_t offset) {
  for (;;) {
    ssize_t got = pread(fd_of(handle), buf, size, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) return -1;
  }
}

std::int64_t regular_size(Handle handle) {
  struct stat st;
  if (fstat(fd_of(handle), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool write_all(Handle handle, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t done = write(fd_of(handle), data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

void close_handle(Handle handle) { close(fd_of(handle)); }

bool path_exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

int create_output(const char* path, PendingOutput& output) {
  const char* slash = std::strrchr(path, '/');
  output.name = slash == nullptr ? path : slash + 1;
  if (output.name.empty()) return code::output_open;
  // Opened now, so that publishing and cleaning up find the file even when the directory is
  // renamed during the run. A directory that cannot be read is still reached by its path.
  std::string dir = directory_of(path);
  int directory = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#if defined(RUVENKAL_LINUX_CALLS)
  if (directory < 0) directory = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
  if (directory < 0) return code::output_open;
  output.directory = directory;
  long name_max = fpathconf(directory, _PC_NAME_MAX);
  if (name_max > 0 && output.name.size() > static_cast<std::size_t>(name_max)) {
    close_directory(output);
    return code::output_open;
  }
  int fd = create_unnamed(directory);
  if (fd < 0) fd = create_named(output);
  if (fd < 0) {
    close_directory(output);
    return code::output_open;
  }
  output.file = fd;
  return code::ok;
}

bool sync_data(Handle handle) {
#if defined(_POSIX_SYNCHRONIZED_IO) && _POSIX_SYNCHRONIZED_IO > 0
  return fdatasync(fd_of(handle)) == 0 || errno == EINVAL;  // EINVAL: cannot be synced
#else
  return fsync(fd_of(handle)) == 0 || errno == EINVAL;
#endif
}

int publish_output(PendingOutput& output) {
  hold_signals();
  const int fd = fd_of(output.file), directory = fd_of(output.directory);
  bool synced = fsync(fd) == 0 || errno == EINVAL;  // EINVAL: cannot be synced
  int linked = -1, err = 0;
  if (synced) {
    linked = output.temp_name.empty() ? link_unnamed(fd, directory, output.name)
                                      : rename_named(directory, output.temp_name, output.name);
    err = errno;
  }
  close(fd);
  output.file = k_no_handle;
  if (linked != 0) {
    discard_output(output);
    return synced && err == EEXIST ? code::output_exists : code::output_write;
  }
  output.temp_name.clear();
  guard(-1, output.temp_name);
  // The new name survives a crash only once the directory is synced; a file system that
  // cannot sync a directory is let be.
  fsync(directory);
  close_directory(output);
  return code::ok;
}

void discard_output(PendingOutput& output) {
  if (output.file != k_no_handle) close(fd_of(output.file));
  output.file = k_no_handle;
  if (!output.temp_name.empty()) {
    unlinkat(fd_of(output.directory), output.temp_name.c_str(), 0);
    output.temp_name.clear();
    guard(-1, output.temp_name);
  }
  close_directory(output);
}

void hold_signals() {
  sigset_t set = outside_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

struct Thread {
  pthread_t id;
  void (*body)(void*);
  void* arg;
  void* stack;  // its guard page first
  std::size_t stack_size;
};

namespace {
// What the helpers do (condense, sync) needs a few kilobytes; the sanitizers' frames need more.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t k_thread_stack = std::size_t{4} << 20;
#else
constexpr std::size_t k_thread_stack = std::size_t{256} << 10;
#endif

extern "C" void* run_thread(void* thread) {
  static_cast<Thread*>(thread)->body(static_cast<Thread*>(thread)->arg);
  return nullptr;
}
}  // namespace

// The stack is the program's own, not the thread library's, which keeps the stacks of ended
// threads for later ones: address space that a run under a limit needs back at once.
Thread* start_thread(void (*body)(void*), void* arg) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t usable = std::max<std::size_t>(k_thread_stack, PTHREAD_STACK_MIN);
  auto* thread = new (std::nothrow) Thread{{}, body, arg, nullptr, usable + page};
  if (thread == nullptr) return nullptr;
  thread->stack =
      mmap(nullptr, thread->stack_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANON, -1, 0);
  pthread_attr_t attr;
  if (thread->stack == MAP_FAILED || mprotect(thread->stack, page, PROT_NONE) != 0 ||
      pthread_attr_init(&attr) != 0) {
    if (thread->stack != MAP_FAILED) munmap(thread->stack, thread->stack_size);
    delete thread;
    return nullptr;
  }
  pthread_attr_setstack(&attr, static_cast<char*>(thread->stack) + page, usable);
  // The new thread starts with the signals held, as the caller holds them for a moment.
  sigset_t held = outside_set(), old;
  pthread_sigmask(SIG_BLOCK, &held, &old);
  int failed = pthread_create(&thread->id, &attr, run_thread, thread);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  pthread_attr_destroy(&attr);
  if (failed != 0) {
    munmap(thread->stack, thread->stack_size);
    delete thread;
    return nullptr;
  }
  return thread;
}

void name_thread([[maybe_unused]] const char* name) {
#if defined(__GLIBC__)
  pthread_setname_np(pthread_self(), name);
#endif
}

void join_thread(Thread* thread) {
  pthread_join(thread->id, nullptr);
  munmap(thread->stack, thread->stack_size);
  delete thread;
}

void write_stdout(const char* data, std::size_t size) { write_all(STDOUT_FILENO, data, size); }

std::vector<std::string> typed_arguments(int argc, char** argv, int first) {
  return std::vector<std::string>(argv + first, argv + argc);
}

bool argv_is_exact() { return true; }

namespace {
// Whether the locale NAME, as LANG holds it ("ja_JP.UTF-8", "en_US.utf8@euro"), says UTF-8.
bool names_utf8(std::string_view name) {
  name = name.substr(0, name.find('@'));
  for (std::string_view suffix : {".utf-8", ".utf8"}) {
    if (name.size() >= suffix.size() &&
        std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(), [](char a, char b) {
          return a == std::tolower(static_cast<unsigned char>(b));
        })) {
      return true;
    }
  }
  return false;
}
}  // namespace

bool stdout_shows_text() {
  if (isatty(STDOUT_FILENO) != 1) return false;
  if (setlocale(LC_CTYPE, "") != nullptr) return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  // A locale that is named but not installed here: its name still tells what the terminal
  // shows, as it would to a program that has the locale.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* name = std::getenv(variable);
    if (name != nullptr && *name != '\0') return names_utf8(name);
  }
  return false;
}

void write_text(std::string_view text) { write_stdout(text.data(), text.size()); }

namespace {
#if defined(__linux__)
// The first bytes of the small file at PATH (a file of /proc or /sys); empty when it cannot be
// read. Read into the string itself, not into a buffer on the stack: the thread count is
// chosen on the main thread, which may have no more stack than one thread's run needs.
std::string small_file(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text(4096, '\0');
  ssize_t got = read(fd, text.data(), text.size());
  close(fd);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

// The number TEXT begins with, after any blanks; 0 when it begins with none ("max", say).
double leading_number(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n')) text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} ? static_cast<double>(value) : 0;
}

// The CPU quota of the cgroup at PATH under the cgroup file system ROOT, and of every group
// above it, the least of them in CPUs; 0 for none. Version 2 keeps it in cpu.max ("max" or
// "QUOTA PERIOD"), version 1 in cpu.cfs_quota_us (-1 for none) and cpu.cfs_period_us.
double least_quota(const std::string& root, std::string path, bool version2) {
  double least = 0;
  for (;;) {
    const std::string dir = root + path;
    double quota = 0, period = 0;
    if (version2) {
      const std::string max = small_file(dir + "/cpu.max");
      const std::size_t space = max.find(' ');
      if (space != std::string::npos) {
        quota = leading_number(max);
        period = leading_number(std::string_view(max).substr(space));
      }
    } else {
      quota = leading_number(small_file(dir + "/cpu.cfs_quota_us"));
      period = leading_number(small_file(dir + "/cpu.cfs_period_us"));
    }
    if (quota > 0 && period > 0 && (least == 0 || quota / period < least)) least = quota / period;
    if (path.empty() || path == "/") return least;
    path.erase(path.find_last_of('/'));
  }
}

// The CPU quota of this process's cgroup, from /proc/self/cgroup: lines "ID:CONTROLLERS:PATH",
// "0::PATH" for version 2.
double cgroup_quota() {
  const std::string groups = small_file("/proc/self/cgroup");
  double least = 0;
  for (std::size_t at = 0, end; at < groups.size(); at = end + 1) {
    end = groups.find('\n', at);
    if (end == std::string::npos) end = groups.size();
    const std::string line = groups.substr(at, end - at);
    const std::size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
    const std::string path = line.substr(second + 1);
    double quota = 0;
    if (controllers == ",,") {
      quota = least_quota("/sys/fs/cgroup", path, true);
    } else if (controllers.find(",cpu,") != std::string::npos) {
      for (const char* root : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
        if ((quota = least_quota(root, path, false)) > 0) break;
      }
    }
    if (quota > 0 && (least == 0 || quota < least)) least = quota;
  }
  return least;
}
#endif
}  // namespace

CpuLimits cpu_limits() {
  CpuLimits limits;
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (online > 0) limits.online = static_cast<unsigned>(online);
#if defined(__linux__)
  cpu_set_t mask;
  if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
    limits.affinity = static_cast<unsigned>(CPU_COUNT(&mask));
  }
  limits.quota = cgroup_quota();
#endif
  // The soft limit is the one that ends the process (SIGXCPU); the hard one is never below it.
  struct rlimit time;
  limits.time_limit = getrlimit(RLIMIT_CPU, &time) == 0 && time.rlim_cur != RLIM_INFINITY;
  return limits;
}

void start_process() {
#if defined(__GLIBC__)
  // One heap for every thread: each further one would reserve 64 MiB of address space that is
  // never given back, which a run under an address-space limit cannot spare. The helpers
  // allocate rarely, so sharing costs them nothing. And large blocks (line buffers) always
  // mapped on their own: they grow by remapping, without a copy, and go back to the system
  // when freed, where the heap would keep them.
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 64 << 10);
#endif
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void give_back_memory() {
#if defined(__GLIBC__)
  // The heap keeps up to 128 KiB free at its top, and more where the threads' blocks lay.
  malloc_trim(0);
#endif
}

}  // namespace platform
