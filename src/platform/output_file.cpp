#include "platform/output_file.hpp"

#include "codes.hpp"

int check_output_absent(const char* path) {
  return platform::path_exists(path) ? code::output_exists : code::ok;
}

OutputFile::~OutputFile() { discard(); }

int OutputFile::create(const char* path) {
  path_ = path;
  // No file can ever be given the empty name.
  if (*path == '\0') return code::output_open;
  int result = platform::create_temp_beside(path, handle_, temp_path_);
  if (result == code::ok) sync_ = std::make_unique<BackgroundSync>(handle_);
  return result;
}

bool OutputFile::write(const char* data, std::size_t size) {
  if (!platform::write_all(handle_, data, size)) return false;
  written_ += size;
  // Let the disk work while the table is still being read: the sync before publishing then
  // waits for the last few megabytes only.
  constexpr std::uint64_t k_sync_step = std::uint64_t{8} << 20;
  if (written_ - asked_ >= k_sync_step) {
    sync_->request();
    asked_ = written_;
  }
  return true;
}

int OutputFile::publish() {
  platform::Handle handle = handle_;
  handle_ = platform::k_no_handle;
  bool synced_early = sync_->finish();
  int result = platform::sync_close(handle) && synced_early
                   ? platform::publish(temp_path_.c_str(), path_)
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
  if (sync_) sync_->finish();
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
