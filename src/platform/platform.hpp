#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// Writes all SIZE bytes; false when any could not be written.
bool write_all(Handle handle, const char* data, std::size_t size);

void close_handle(Handle handle);

// True when anything at all stands at PATH: a file, a directory, a link even if it dangles.
// A path whose state cannot be learnt counts as absent.
bool path_exists(const char* path);

// Creates a new, empty file beside TARGET (in the same directory), never replacing or
// following anything, and sets TEMP_PATH to its name. Returns code::ok or code::output_open.
int create_temp_beside(const char* target, Handle& handle, std::string& temp_path);

// Makes the data written to the file so far durable; false when that fails. Safe to call on
// one thread while another writes to the file.
bool sync_data(Handle handle);

// Makes the file's data durable and closes it; false when either fails.
bool sync_close(Handle handle);

// Gives the file at TEMP_PATH the name TARGET, never replacing anything that stands there.
// Returns code::ok, code::output_exists when TARGET exists, or code::output_write.
int publish(const char* temp_path, const char* target);

// Removes the file at PATH, if it can.
void remove_file(const char* path);

// While PATH is set, an interrupting signal removes that file before the program dies.
// An empty PATH stops this.
void guard_temp(const std::string& path);

// Writes bytes to standard output as they are, ignoring any failure.
void write_stdout(const char* data, std::size_t size);

// Sets up the process: a broken pipe on standard output must not kill the program before it
// has cleaned up and reported.
void start_process();

}  // namespace platform
