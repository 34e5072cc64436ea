#include "textio/output_file.hpp"

#include "textio/codes.hpp"

int check_output_absent(const char* path) {
  return platform::path_exists(path) ? code::output_exists : code::ok;
}

OutputFile::~OutputFile() { discard(); }

int OutputFile::create(const char* path) {
  path_ = path;
  // No file can ever be given the empty name: fail now, not after the whole run.
  if (*path == '\0') return code::output_open;
  return platform::create_temp_beside(path, handle_, temp_path_);
}

bool OutputFile::write(const char* data, std::size_t size) {
  if (!platform::write_all(handle_, data, size)) return false;
  written_ += size;
  // Let the disk work while the table is still being read: the sync before publishing then
  // waits for the last few megabytes only.
  constexpr std::uint64_t k_writeback_step = std::uint64_t{8} << 20;
  if (written_ - written_back_ >= k_writeback_step) {
    platform::start_writeback(handle_, written_back_, written_ - written_back_);
    written_back_ = written_;
  }
  return true;
}

int OutputFile::publish() {
  platform::Handle handle = handle_;
  handle_ = platform::k_no_handle;
  int result = platform::sync_close(handle) ? platform::publish(temp_path_.c_str(), path_)
                                            : code::output_write;
  if (result != code::ok) {
    discard();
    return result;
  }
  temp_path_.clear();
  platform::guard_temp(temp_path_);
  return code::ok;
}

void OutputFile::discard() {
  if (handle_ != platform::k_no_handle) {
    platform::close_handle(handle_);
    handle_ = platform::k_no_handle;
  }
  if (!temp_path_.empty()) {
    platform::remove_file(temp_path_.c_str());
    temp_path_.clear();
    platform::guard_temp(temp_path_);
  }
}
