#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/background_sync.hpp"
#include "platform/byte_io.hpp"
#include "platform/platform.hpp"

// Returns code::ok when nothing stands at PATH, else code::output_exists.
int check_output_absent(const char* path);

// The output table. It is written into a new temporary file beside the output path and
// appears under that path only when complete, so a reader never sees a partial table and
// nothing that exists is ever replaced. Until published, the temporary file is removed when
// this object goes away.
class OutputFile : public ByteSink {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() override;

  // Creates the temporary file for PATH. Returns code::ok or code::output_open.
  int create(const char* path);
  bool write(const char* data, std::size_t size) override;

  // Syncs and closes the temporary file and gives it the output name. Returns code::ok,
  // code::output_exists when something appeared at the path meanwhile, or
  // code::output_write; on failure the temporary file is gone.
  int publish();

  // Removes the temporary file.
  void discard();

 private:
  platform::Handle handle_ = platform::k_no_handle;
  const char* path_ = nullptr;
  std::string temp_path_;
  std::unique_ptr<BackgroundSync> sync_;
  std::uint64_t written_ = 0;
  std::uint64_t asked_ = 0;  // bytes written when a sync was last asked for
};
