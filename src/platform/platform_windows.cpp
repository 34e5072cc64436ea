// Windows versions of the platform calls. Paths come in UTF-8, from the wide command line, and
// go to the wide (-W) functions, so that any name works under any ANSI code page. Standard
// output is written with WriteFile, so the bytes reach it as they are, CR LF already included.
#include <windows.h>
// after windows.h, which it needs
#include <process.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "codes.hpp"
#include "platform/platform.hpp"

namespace platform {

namespace {
// TEXT, in UTF-8, as UTF-16; false when it is not valid UTF-8.
bool widen(std::string_view text, std::wstring& wide) {
  wide.clear();
  if (text.empty()) return true;
  int size = static_cast<int>(text.size());
  int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (count <= 0) return false;
  wide.resize(static_cast<std::size_t>(count));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(),
                             count) == count;
}

// WIDE, in UTF-16, as UTF-8; false when it is not valid UTF-16.
bool narrow(const std::wstring& wide, std::string& text) {
  text.clear();
  if (wide.empty()) return true;
  int size = static_cast<int>(wide.size());
  int count = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr, 0,
                                  nullptr, nullptr);
  if (count <= 0) return false;
  text.resize(static_cast<std::size_t>(count));
  return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, text.data(), count,
                             nullptr, nullptr) == count;
}

// PATH, in UTF-8, as the wide functions take it; empty when it is not valid UTF-8.
std::wstring wide_path(const char* path) {
  std::wstring wide;
  return widen(path, wide) ? wide : std::wstring();
}

HANDLE handle_of(Handle handle) { return reinterpret_cast<HANDLE>(handle); }
Handle wrap(HANDLE handle) { return reinterpret_cast<Handle>(handle); }

// The temporary file a console interrupt removes. The handler runs on a thread of its own;
// the critical section keeps it from reading a path while it is being changed.
CRITICAL_SECTION guard_lock;
wchar_t* guarded_path = nullptr;
bool holding = false;  // publishing has begun: the run ends as it ends, interrupt or not

BOOL WINAPI remove_on_interrupt(DWORD) {
  EnterCriticalSection(&guard_lock);
  if (holding) {
    LeaveCriticalSection(&guard_lock);
    return TRUE;
  }
  if (guarded_path != nullptr) DeleteFileW(guarded_path);
  // Ends the process as Windows' own default handler does, with a status no caller takes for
  // success (a default handler may exit with 0, as Wine's does). Terminated, not exited:
  // exiting would run the libraries' detach code while the helper threads still run.
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

void guard_temp(const std::wstring& path) {
  EnterCriticalSection(&guard_lock);
  delete[] guarded_path;
  guarded_path = nullptr;
  if (!path.empty()) {
    guarded_path = new wchar_t[path.size() + 1];
    std::memcpy(guarded_path, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
  }
  LeaveCriticalSection(&guard_lock);
}

// Whether NAME, the last part of an output path, is longer than a name may be on the volume
// that holds FILE, a file just made beside it.
bool name_too_long(HANDLE file, const std::wstring& name) {
  DWORD longest = 0;
  if (!GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, &longest, nullptr, nullptr, 0)) {
    return false;  // not known: publishing will tell
  }
  return name.size() > longest;
}

// The length of the directory part of PATH, its last separator ('\\', '/', or the ':' of a
// drive) included.
std::size_t directory_length(const std::wstring& path) {
  std::size_t last = path.find_last_of(L"\\/:");
  return last == std::wstring::npos ? 0 : last + 1;
}
}  // namespace

int open_input(const char* path, Handle& handle) {
  // A directory cannot be opened this way, so it fails here as it should.
  const std::wstring wide = wide_path(path);
  if (wide.empty()) return code::input_open;
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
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

bool seek(Handle handle, std::uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(handle_of(handle), to, nullptr, FILE_BEGIN) != 0;
}

namespace {
// Windows runs the reads of a synchronous handle one after another, offsets or not, so helper
// threads that shared the main thread's handle would read in turn. Each helper reopens the
// file once for itself instead; the main thread keeps the handle it opened.
struct OwnReader {
  HANDLE source = nullptr;  // the handle reopened; null before the first read
  HANDLE own = INVALID_HANDLE_VALUE;
  unsigned closes = 0;  // handles_closed when it was reopened
};
DWORD reader_slot = TLS_OUT_OF_INDEXES;  // each helper thread's OwnReader; none on the main one
// Counts close_handle() calls: a closed handle's value may come back for another file, which a
// helper must then reopen rather than read the old one through its own handle.
std::atomic<unsigned> handles_closed{0};

// The handle the calling thread reads SHARED's file through: on a helper thread its own,
// reopened from SHARED on first use, else SHARED itself (also where it cannot be reopened).
HANDLE reader_for(HANDLE shared) {
  if (reader_slot == TLS_OUT_OF_INDEXES) return shared;
  auto* reader = static_cast<OwnReader*>(TlsGetValue(reader_slot));
  if (reader == nullptr) return shared;
  unsigned closes = handles_closed.load(std::memory_order_acquire);
  if (reader->source != shared || reader->closes != closes) {
    if (reader->own != INVALID_HANDLE_VALUE) CloseHandle(reader->own);
    // The sharing open_input gives, so that the file is open to the same others as before.
    reader->own = ReOpenFile(shared, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
    reader->source = shared;
    reader->closes = closes;
  }
  return reader->own != INVALID_HANDLE_VALUE ? reader->own : shared;
}
}  // namespace

long read_at(Handle handle, char* buf, std::size_t size, std::uint64_t offset) {
  DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (ReadFile(reader_for(handle_of(handle)), buf, want, &got, &at)) return static_cast<long>(got);
  return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

std::int64_t regular_size(Handle handle) {
  LARGE_INTEGER size;
  if (GetFileType(handle_of(handle)) != FILE_TYPE_DISK ||
      !GetFileSizeEx(handle_of(handle), &size)) {
    return -1;
  }
  return size.QuadPart;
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

void close_handle(Handle handle) {
  handles_closed.fetch_add(1, std::memory_order_release);
  CloseHandle(handle_of(handle));
}

bool path_exists(const char* path) {
  const std::wstring wide = wide_path(path);
  return !wide.empty() && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int create_output(const char* path, PendingOutput& output) {
  const std::wstring wide = wide_path(path);
  const std::size_t dir_length = directory_length(wide);
  if (wide.size() == dir_length) return code::output_open;
  output.name = path;
  const std::wstring dir = wide.substr(0, dir_length);
  DWORD pid = GetCurrentProcessId();
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::wstring name = dir + L".ruvenkal-" + std::to_wstring(pid) + L"-" +
                        std::to_wstring((GetTickCount() + attempt * 7919u) % 1000000) + L".tmp";
    if (name == wide) continue;
    // Shared for deletion, so that an interrupt can remove it while it is open.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      output.file = wrap(file);
      narrow(name, output.temp_name);
      guard_temp(name);
      if (!name_too_long(file, wide.substr(dir_length))) return code::ok;
      discard_output(output);
      return code::output_open;
    }
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return code::output_open;
  }
  return code::output_open;
}

bool sync_data(Handle handle) { return FlushFileBuffers(handle_of(handle)) != 0; }

int publish_output(PendingOutput& output) {
  EnterCriticalSection(&guard_lock);
  holding = true;
  LeaveCriticalSection(&guard_lock);
  bool synced = FlushFileBuffers(handle_of(output.file)) != 0;
  bool closed = CloseHandle(handle_of(output.file)) != 0;
  output.file = k_no_handle;
  int result = code::output_write;
  // Without MOVEFILE_REPLACE_EXISTING the move fails when anything stands at the name.
  if (synced && closed) {
    if (MoveFileExW(wide_path(output.temp_name.c_str()).c_str(),
                    wide_path(output.name.c_str()).c_str(), MOVEFILE_WRITE_THROUGH)) {
      output.temp_name.clear();
      guard_temp(std::wstring());
      return code::ok;
    }
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) result = code::output_exists;
  }
  discard_output(output);
  return result;
}

void discard_output(PendingOutput& output) {
  if (output.file != k_no_handle) CloseHandle(handle_of(output.file));
  output.file = k_no_handle;
  if (!output.temp_name.empty()) {
    DeleteFileW(wide_path(output.temp_name.c_str()).c_str());
    output.temp_name.clear();
    guard_temp(std::wstring());
  }
}

// Console interrupts come on a thread of their own, whatever the other threads do.
void hold_signals() {}

struct Thread {
  HANDLE handle;
  void (*body)(void*);
  void* arg;
};

namespace {
// What the helpers do (condense, sync) needs a few kilobytes.
constexpr unsigned k_thread_stack = 256u << 10;

unsigned __stdcall run_thread(void* thread) {
  OwnReader reader;
  if (reader_slot != TLS_OUT_OF_INDEXES) TlsSetValue(reader_slot, &reader);
  static_cast<Thread*>(thread)->body(static_cast<Thread*>(thread)->arg);
  if (reader_slot != TLS_OUT_OF_INDEXES) TlsSetValue(reader_slot, nullptr);
  if (reader.own != INVALID_HANDLE_VALUE) CloseHandle(reader.own);
  return 0;
}
}  // namespace

Thread* start_thread(void (*body)(void*), void* arg) {
  auto* thread = new (std::nothrow) Thread{nullptr, body, arg};
  if (thread == nullptr) return nullptr;
  uintptr_t handle = _beginthreadex(nullptr, k_thread_stack, run_thread, thread,
                                    STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == 0) {
    delete thread;
    return nullptr;
  }
  thread->handle = reinterpret_cast<HANDLE>(handle);
  return thread;
}

void name_thread(const char*) {}

void join_thread(Thread* thread) {
  WaitForSingleObject(thread->handle, INFINITE);
  CloseHandle(thread->handle);
  delete thread;
}

void write_stdout(const char* data, std::size_t size) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE) write_all(wrap(out), data, size);
}

// The wide command line holds the arguments as typed, under any code page; ARGV, in the ANSI
// code page, only where the two do not line up.
std::vector<std::string> typed_arguments(int argc, char** argv, int first) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> typed;
  for (int i = first; i < argc; ++i) {
    std::wstring ansi;
    if (wide == nullptr || count != argc) {
      int size = MultiByteToWideChar(CP_ACP, 0, argv[i], -1, nullptr, 0);
      ansi.resize(size > 0 ? static_cast<std::size_t>(size - 1) : 0);
      if (size > 1) MultiByteToWideChar(CP_ACP, 0, argv[i], -1, ansi.data(), size);
    }
    std::string text;
    if (!narrow(wide != nullptr && count == argc ? std::wstring(wide[i]) : ansi, text))
      text.clear();
    typed.push_back(std::move(text));
  }
  if (wide != nullptr) LocalFree(wide);
  return typed;
}

bool argv_is_exact() { return GetACP() == 932; }

bool stdout_shows_text() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void write_text(std::string_view text) {
  std::wstring wide;
  if (!widen(text, wide)) return;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  for (std::size_t done = 0; done < wide.size();) {
    DWORD wrote = 0;
    DWORD size = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
    if (!WriteConsoleW(out, wide.data() + done, size, &wrote, nullptr) || wrote == 0) return;
    done += wrote;
  }
}

CpuLimits cpu_limits() {
  CpuLimits limits;
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  limits.online = info.dwNumberOfProcessors;
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    for (; process != 0; process &= process - 1) ++limits.affinity;
  }
  // Windows limits CPU time through a job, for each process in it or for the job in all. Only
  // the job the process is in is asked: a limit of a job around that one is not seen.
  JOBOBJECT_BASIC_LIMIT_INFORMATION job = {};
  if (QueryInformationJobObject(nullptr, JobObjectBasicLimitInformation, &job, sizeof job,
                                nullptr)) {
    limits.time_limit =
        (job.LimitFlags & (JOB_OBJECT_LIMIT_PROCESS_TIME | JOB_OBJECT_LIMIT_JOB_TIME)) != 0;
  }
  return limits;
}

void start_process() {
  InitializeCriticalSection(&guard_lock);
  reader_slot = TlsAlloc();
  SetConsoleCtrlHandler(remove_on_interrupt, TRUE);
}

// The process heap gives large freed blocks back by itself.
void give_back_memory() {}

}  // namespace platform
