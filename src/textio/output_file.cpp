#include "textio/output_file.hpp"

#include "textio/codes.hpp"

int check_output_absent(const char* path) {
  return platform::path_exists(path) ? code::output_exists : code::ok;
}

OutputFile::~OutputFile() { discard(); }

int OutputFile::create(const char* path) {
  path_ = path;
  return platform::create_temp_beside(path, handle_, temp_path_);
}

bool OutputFile::write(const char* data, std::size_t size) {
  return platform::write_all(handle_, data, size);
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
