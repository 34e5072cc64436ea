#pragma once

#include <cstdint>
#include <memory>

#include "platform/background_sync.hpp"
#include "platform/byte_io.hpp"
#include "platform/platform.hpp"

// Returns code::ok when nothing stands at PATH, else code::output_exists.
int check_output_absent(const char* path);

// The output table. It is written into a new file beside the output path that gets the
// output's name only when complete, so a reader never sees a partial table and nothing that
// exists is ever replaced. Until published, the file is removed when this object goes away.
class OutputFile : public ByteSink {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() override;

  // Creates the file for PATH. Returns code::ok or code::output_open.
  int create(const char* path);
  bool write(const char* data, std::size_t size) override;

  // Syncs the file and gives it the output name. Returns code::ok, code::output_exists when
  // something appeared at the path meanwhile, or code::output_write; on failure the file is
  // gone.
  int publish();

  // Removes the unpublished file.
  void discard();

 private:
  platform::PendingOutput pending_;
  std::unique_ptr<BackgroundSync> sync_;
  std::uint64_t written_ = 0;
  std::uint64_t asked_ = 0;  // bytes written when a sync was last asked for
};
