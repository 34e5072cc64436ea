// Preloaded into the program by the fault tests to make the disk fail the way a failing disk
// or a vanished network share would:
// - RUVENKAL_FAIL_READ_AFTER=N: read() from any file the program opened itself (not the
//   standard streams) fails with EIO once N bytes have been read;
// - RUVENKAL_FAIL_PREAD_AT=N: read() or pread() of a range of a file that holds byte N fails
//   with EIO, as a bad sector there would;
// - RUVENKAL_FAIL_DATASYNC=PATH: every fdatasync() fails with EIO and creates PATH, so that
//   a test can tell it was called, while fsync() still succeeds, as it may once the kernel has
//   dropped the pages it could not write;
// - RUVENKAL_FAIL_END_AT=N: read() and pread() of any file the program opened itself meet the
//   end of the file at byte N while its size still says what it said: a file whose size was
//   never true, as a sysfs attribute's (a file really cut short is cut through ptrace);
// - RUVENKAL_FAIL_THREADS=N,M,...: the Nth, Mth, ... thread the program starts cannot be
//   started, as when a process or container has no more threads to give;
// - RUVENKAL_FAIL_TMPFILE=1: an unnamed file (O_TMPFILE) cannot be created, as on a file system
//   that does not support one, so the program falls back to a named temporary file.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <string>

namespace {
using ReadFn = ssize_t (*)(int, void*, size_t);
long budget = -2;  // -2: not yet read from the environment; -1: no failure wanted

// Whether a read of SIZE bytes at OFFSET of FD meets the bad byte RUVENKAL_FAIL_PREAD_AT sets.
bool bad_sector(int fd, size_t size, off_t offset) {
  static const char* at = std::getenv("RUVENKAL_FAIL_PREAD_AT");
  if (at == nullptr || fd <= STDERR_FILENO) return false;
  const off_t bad = std::atoll(at);
  return offset <= bad && bad < offset + static_cast<off_t>(size);
}

// SIZE cut to what lies before the end RUVENKAL_FAIL_END_AT sets, for a read at OFFSET.
size_t before_end(size_t size, off_t offset) {
  static const char* end = std::getenv("RUVENKAL_FAIL_END_AT");
  if (end == nullptr) return size;
  off_t left = std::atoll(end) - offset;
  return left <= 0 ? 0 : std::min(size, static_cast<size_t>(left));
}
}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t size) {
  static auto real = reinterpret_cast<ReadFn>(dlsym(RTLD_NEXT, "read"));
  if (budget == -2) {
    const char* after = std::getenv("RUVENKAL_FAIL_READ_AFTER");
    budget = after ? std::atol(after) : -1;
  }
  if (fd > STDERR_FILENO) {
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    if (bad_sector(fd, size, offset)) {
      errno = EIO;
      return -1;
    }
    size = before_end(size, offset);
  }
  if (fd <= STDERR_FILENO || budget < 0) return real(fd, buf, size);
  if (budget == 0) {
    errno = EIO;
    return -1;
  }
  ssize_t got = real(fd, buf, std::min(size, static_cast<size_t>(budget)));
  if (got > 0) budget -= got;
  return got;
}

extern "C" ssize_t pread(int fd, void* buf, size_t size, off_t offset) {
  using PreadFn = ssize_t (*)(int, void*, size_t, off_t);
  static auto real = reinterpret_cast<PreadFn>(dlsym(RTLD_NEXT, "pread"));
  if (bad_sector(fd, size, offset)) {
    errno = EIO;
    return -1;
  }
  if (fd > STDERR_FILENO) size = before_end(size, offset);
  return real(fd, buf, size, offset);
}

// On 64-bit glibc, pread64 is pread under a second name.
extern "C" ssize_t pread64(int fd, void* buf, size_t size, off_t offset)
    __attribute__((alias("pread")));

extern "C" int fdatasync(int fd) {
  using SyncFn = int (*)(int);
  static auto real = reinterpret_cast<SyncFn>(dlsym(RTLD_NEXT, "fdatasync"));
  const char* mark = std::getenv("RUVENKAL_FAIL_DATASYNC");
  if (mark == nullptr) return real(fd);
  if (int made = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600); made >= 0) close(made);
  errno = EIO;
  return -1;
}

extern "C" int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  auto mode = creates ? static_cast<mode_t>(va_arg(args, unsigned)) : mode_t{0};
  va_end(args);
  using OpenatFn = int (*)(int, const char*, int, ...);
  static auto real = reinterpret_cast<OpenatFn>(dlsym(RTLD_NEXT, "openat"));
  if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("RUVENKAL_FAIL_TMPFILE") != nullptr) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(dir, path, flags, mode);
}

// On 64-bit glibc, openat64 is openat under a second name.
extern "C" int openat64(int dir, const char* path, int flags, ...) __attribute__((alias("openat")));

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
  using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static auto real = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
  static std::atomic<int> started{0};
  const std::string number = "," + std::to_string(++started) + ",";
  if (const char* failing = std::getenv("RUVENKAL_FAIL_THREADS");
      failing != nullptr && ("," + std::string(failing) + ",").find(number) != std::string::npos) {
    return EAGAIN;
  }
  return real(thread, attr, start, arg);
}
