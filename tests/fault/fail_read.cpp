// Preloaded into the program by the fault tests: read() from any file the program opened
// itself (not the standard streams) fails with EIO once RUVENKAL_FAIL_READ_AFTER bytes have
// been read, the way a failing disk or a vanished network share would.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {
using ReadFn = ssize_t (*)(int, void*, size_t);
long budget = -2;  // -2: not yet read from the environment; -1: no failure wanted
}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t size) {
  static auto real = reinterpret_cast<ReadFn>(dlsym(RTLD_NEXT, "read"));
  if (budget == -2) {
    const char* after = std::getenv("RUVENKAL_FAIL_READ_AFTER");
    budget = after ? std::atol(after) : -1;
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
