// Windows versions of the platform calls. Paths and arguments are bytes in the ANSI code page
// (Shift_JIS on Japanese Windows) and go to the -A functions unchanged. Standard output is
// written with WriteFile, so the bytes reach it as they are, CR LF already included.
#include <windows.h>

#include <cstring>

#include "codes.hpp"
#include "platform/platform.hpp"

namespace platform {

namespace {
HANDLE handle_of(Handle handle) { return reinterpret_cast<HANDLE>(handle); }
Handle wrap(HANDLE handle) { return reinterpret_cast<Handle>(handle); }

// The temporary file a console interrupt removes. The handler runs on a thread of its own;
// the critical section keeps it from reading a path while it is being changed.
CRITICAL_SECTION guard_lock;
char* guarded_path = nullptr;

BOOL WINAPI remove_on_interrupt(DWORD) {
  EnterCriticalSection(&guard_lock);
  if (guarded_path != nullptr) DeleteFileA(guarded_path);
  LeaveCriticalSection(&guard_lock);
  return FALSE;  // and let the default handler end the process
}

// The length of the directory part of PATH, its last separator included. A separator is a
// '\\' or '/' byte that is not the second byte of a double-byte character (in Shift_JIS, 0x5C
// is also the second byte of characters such as 表), or the ':' of a drive.
std::size_t directory_length(const char* path) {
  std::size_t length = 0;
  for (std::size_t i = 0; path[i] != '\0'; ++i) {
    auto byte = static_cast<unsigned char>(path[i]);
    if (IsDBCSLeadByte(byte) && path[i + 1] != '\0') {
      ++i;
    } else if (byte == '\\' || byte == '/' || byte == ':') {
      length = i + 1;
    }
  }
  return length;
}
}  // namespace

int open_input(const char* path, Handle& handle) {
  // A directory cannot be opened this way, so it fails here as it should.
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return code::input_open;
  handle = wrap(file);
  return code::ok;
}

long read_some(Handle handle, char* buf, std::size_t size) {
  DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD got = 0;
  if (ReadFile(handle_of(handle), buf, want, &got, nullptr)) return static_cast<long>(got);
  return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;  // a pipe whose writer has gone: the end
}

bool write_all(Handle handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD done = 0;
    if (!WriteFile(handle_of(handle), data, want, &done, nullptr) || done == 0) return false;
    data += done;
    size -= done;
  }
  return true;
}

void close_handle(Handle handle) { CloseHandle(handle_of(handle)); }

bool path_exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

int create_temp_beside(const char* target, Handle& handle, std::string& temp_path) {
  std::string dir(target, directory_length(target));
  DWORD pid = GetCurrentProcessId();
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string name = dir + ".ruvenkal-" + std::to_string(pid) + "-" +
                       std::to_string((GetTickCount() + attempt * 7919u) % 1000000) + ".tmp";
    // Shared for deletion, so that an interrupt can remove it while it is open.
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      handle = wrap(file);
      temp_path = std::move(name);
      guard_temp(temp_path);
      return code::ok;
    }
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return code::output_open;
  }
  return code::output_open;
}

bool sync_data(Handle handle) { return FlushFileBuffers(handle_of(handle)) != 0; }

bool sync_close(Handle handle) {
  bool synced = FlushFileBuffers(handle_of(handle)) != 0;
  return CloseHandle(handle_of(handle)) != 0 && synced;
}

int publish(const char* temp_path, const char* target) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when anything stands at TARGET.
  if (MoveFileExA(temp_path, target, MOVEFILE_WRITE_THROUGH)) return code::ok;
  DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? code::output_exists
                                                                     : code::output_write;
}

void remove_file(const char* path) { DeleteFileA(path); }

void guard_temp(const std::string& path) {
  EnterCriticalSection(&guard_lock);
  delete[] guarded_path;
  guarded_path = nullptr;
  if (!path.empty()) {
    guarded_path = new char[path.size() + 1];
    std::memcpy(guarded_path, path.c_str(), path.size() + 1);
  }
  LeaveCriticalSection(&guard_lock);
}

void write_stdout(const char* data, std::size_t size) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE) write_all(wrap(out), data, size);
}

void start_process() {
  InitializeCriticalSection(&guard_lock);
  SetConsoleCtrlHandler(remove_on_interrupt, TRUE);
}

}  // namespace platform
