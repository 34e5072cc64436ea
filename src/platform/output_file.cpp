#include "platform/output_file.hpp"

#include "codes.hpp"

int check_output_absent(const char* path) {
  return platform::path_exists(path) ? code::output_exists : code::ok;
}

OutputFile::~OutputFile() { discard(); }

int OutputFile::create(const char* path) {
  // No file can ever be given the empty name.
  if (*path == '\0') return code::output_open;
  int result = platform::create_output(path, pending_);
  if (result == code::ok) sync_ = std::make_unique<BackgroundSync>(pending_.file);
  return result;
}

bool OutputFile::write(const char* data, std::size_t size) {
  if (!platform::write_all(pending_.file, data, size)) return false;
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
  if (!sync_->finish()) {
    discard();
    return code::output_write;
  }
  return platform::publish_output(pending_);
}

void OutputFile::discard() {
  if (sync_) sync_->finish();
  platform::discard_output(pending_);
}
