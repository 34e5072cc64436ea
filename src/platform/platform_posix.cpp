// POSIX versions of the platform calls.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "codes.hpp"
#include "platform/platform.hpp"

namespace platform {

namespace {
int fd_of(Handle handle) { return static_cast<int>(handle); }

// The temporary file an interrupting signal removes, as a NUL-terminated path. It is written
// only while those signals are blocked, so the handler never sees half a path.
char* guarded_path = nullptr;
const int k_guarded_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void remove_and_reraise(int sig) {
  if (guarded_path != nullptr) unlink(guarded_path);
  signal(sig, SIG_DFL);
  raise(sig);
}

// The directory part of PATH with its final '/', or "./".
std::string directory_of(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? std::string("./") : std::string(path, slash + 1);
}

// Makes the entries of the directory of PATH durable, so that a name just given survives a
// crash. A file system that cannot sync a directory is let be: the data itself is synced.
void sync_directory_of(const char* path) {
  int fd = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

sigset_t guarded_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : k_guarded_signals) sigaddset(&set, sig);
  return set;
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

int create_temp_beside(const char* target, Handle& handle, std::string& temp_path) {
  std::string dir = directory_of(target);
  unsigned long seed = static_cast<unsigned long>(getpid()) * 2654435761UL;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = dir + ".ruvenkal-" + std::to_string(getpid()) + "-" +
                       std::to_string((seed + attempt) % 1000000) + ".tmp";
    // Block the guarded signals from before the file exists until the handler knows it.
    sigset_t set = guarded_set(), old;
    sigprocmask(SIG_BLOCK, &set, &old);
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      guard_temp(name);
      sigprocmask(SIG_SETMASK, &old, nullptr);
      handle = fd;
      temp_path = std::move(name);
      return code::ok;
    }
    int err = errno;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (err != EEXIST) return code::output_open;
  }
  return code::output_open;
}

bool sync_data(Handle handle) {
  return fdatasync(fd_of(handle)) == 0 || errno == EINVAL;  // EINVAL: cannot be synced
}

bool sync_close(Handle handle) {
  bool synced = fsync(fd_of(handle)) == 0 || errno == EINVAL;  // EINVAL: cannot be synced
  return close(fd_of(handle)) == 0 && synced;
}

int publish(const char* temp_path, const char* target) {
  if (renameat2(AT_FDCWD, temp_path, AT_FDCWD, target, RENAME_NOREPLACE) == 0) {
    sync_directory_of(target);
    return code::ok;
  }
  if (errno == EEXIST) return code::output_exists;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return code::output_write;
  // The file system cannot rename without replacing: a hard link can, then the old name goes.
  if (link(temp_path, target) != 0) {
    return errno == EEXIST ? code::output_exists : code::output_write;
  }
  unlink(temp_path);
  sync_directory_of(target);
  return code::ok;
}

void remove_file(const char* path) { unlink(path); }

void guard_temp(const std::string& path) {
  sigset_t set = guarded_set(), old;
  sigprocmask(SIG_BLOCK, &set, &old);
  delete[] guarded_path;
  guarded_path = nullptr;
  if (!path.empty()) {
    guarded_path = new char[path.size() + 1];
    std::memcpy(guarded_path, path.c_str(), path.size() + 1);
    static bool installed = false;
    for (int sig : k_guarded_signals) {
      struct sigaction action {};
      // A signal the caller ignores (nohup, say) stays ignored.
      if (installed || sigaction(sig, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) {
        continue;
      }
      action.sa_handler = remove_and_reraise;
      action.sa_flags = 0;
      sigemptyset(&action.sa_mask);
      sigaction(sig, &action, nullptr);
    }
    installed = true;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void write_stdout(const char* data, std::size_t size) { write_all(STDOUT_FILENO, data, size); }

void start_process() { signal(SIGPIPE, SIG_IGN); }

}  // namespace platform
