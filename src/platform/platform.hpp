#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The few operating-system calls the program makes. One source file per system implements
// them; nothing else includes a system header.
namespace platform {

using Handle = std::intptr_t;
constexpr Handle k_no_handle = -1;

// Opens PATH for reading bytes. Returns code::ok, or code::input_open when it cannot be
// opened or names a directory.
int open_input(const char* path, Handle& handle);

// Reads up to SIZE bytes into BUF: the count, 0 at the end, -1 on an error.
long read_some(Handle handle, char* buf, std::size_t size);

// Makes OFFSET the place read_some reads from next, in a regular file; false when it cannot.
bool seek(Handle handle, std::uint64_t offset);

// Reads up to SIZE bytes from OFFSET of a file into BUF, leaving no position behind that
// another call depends on, so that threads may share HANDLE: the count, 0 at the end, -1 on an
// error.
long read_at(Handle handle, char* buf, std::size_t size, std::uint64_t offset);

// The size HANDLE's file has now when it is a regular file (one that read_at can read
// anywhere), else -1: a pipe, a FIFO, a terminal, a device.
std::int64_t regular_size(Handle handle);

// Writes all SIZE bytes; false when any could not be written.
bool write_all(Handle handle, const char* data, std::size_t size);

void close_handle(Handle handle);

// True when anything at all stands at PATH: a file, a directory, a link even if it dangles.
// A path whose state cannot be learnt counts as absent.
bool path_exists(const char* path);

// The output while it is written: a file that has not got the output's name yet.
struct PendingOutput {
  Handle file = k_no_handle;
  Handle directory = k_no_handle;  // the output's directory, where the system has one
  std::string name;                // the output's name, as publishing gives it
  std::string temp_name;           // the file's own name until then; empty while it has none
};

// Creates the file the output for PATH is written into, in PATH's directory, never replacing
// or following anything. Where the system can, the file has no name at all until published,
// so that nothing is left behind even by a process killed outright. Returns code::ok, or
// code::output_open when it cannot be created or when PATH's last part is longer than a name
// in that directory may be.
int create_output(const char* path, PendingOutput& output);

// Makes the data written to the file so far durable; false when that fails. Safe to call on
// one thread while another writes to the file.
bool sync_data(Handle handle);

// Makes the file durable, gives it the output's name, never replacing anything that stands
// there, makes the name durable and closes the file. From here on, the terminating signals
// are held until the process ends, so that a published output is always reported as one.
// Returns code::ok, code::output_exists when the name was taken meanwhile, or
// code::output_write; on failure the file is closed and gone.
int publish_output(PendingOutput& output);

// Closes and removes the file of an unpublished output.
void discard_output(PendingOutput& output);

// Holds the terminating signals in the calling thread for as long as it lives.
void hold_signals();

// A helper thread. It has a small stack of its own, whatever the process's stack limit says,
// so that many fit in a limited address space, and it holds the terminating signals, so that
// the main thread takes them.
struct Thread;
// Starts BODY(ARG) on a new thread; null when no thread can be had.
Thread* start_thread(void (*body)(void*), void* arg);
// Waits for THREAD to end, then frees it.
void join_thread(Thread* thread);
// Names the calling thread NAME (15 bytes at most), for the tools that list a process's
// threads (top -H, a debugger); where the system names no threads, nothing.
void name_thread(const char* name);

// Writes bytes to standard output as they are, ignoring any failure.
void write_stdout(const char* data, std::size_t size);

// The arguments from ARGV[FIRST] on as the user typed them: on POSIX the bytes the program
// got, which is what a UTF-8 terminal sends; on Windows in UTF-8, from the wide command line,
// which holds what was typed under any code page (from ARGV in the ANSI code page where the
// two do not line up). Paths given to the calls here are of this kind.
std::vector<std::string> typed_arguments(int argc, char** argv, int first);

// Whether ARGV holds the bytes a title is first compared with: on POSIX always; on Windows
// under code page 932 only, where the ANSI arguments are the Shift_JIS a table holds (under
// another code page they have lost what it cannot hold).
bool argv_is_exact();

// Whether standard output is a terminal that shows text rather than bytes: on POSIX a
// terminal under a locale whose character set is UTF-8 (or, when that locale is not
// installed, whose name says UTF-8: the first set of LC_ALL, LC_CTYPE and LANG); on Windows a
// console.
bool stdout_shows_text();

// Writes TEXT, in UTF-8, to such a terminal, ignoring any failure.
void write_text(std::string_view text);

// What limits the CPUs this process may use, as the system says.
struct CpuLimits {
  unsigned online = 0;      // CPUs the system has running; 0 when unknown
  unsigned affinity = 0;    // CPUs in the process's affinity mask; 0 when unknown
  double quota = 0;         // CPU time allowed per unit of time, in CPUs (cgroup); 0 for none
  bool time_limit = false;  // the process's CPU time in all is limited (RLIMIT_CPU, a job's)
};
// Reads the limits with little of the caller's stack: a process whose stack limit one thread's
// run fits in must fit this too.
CpuLimits cpu_limits();

// Sets up the process: a broken pipe on standard output must not kill the program before it
// has cleaned up and reported, and a write over the file size limit fails instead of killing.
void start_process();

// Hands the memory freed so far back to the system, where the allocator would keep it: a run
// that goes on alone after its threads are gone then has the room it would have had alone.
void give_back_memory();

}  // namespace platform
