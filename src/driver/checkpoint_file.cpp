#include "driver/checkpoint_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "message/file_error.h"

namespace ondara {

CheckpointStatus read_checkpoint_file(const char* path, uint64_t fingerprint, uint8_t* buffer,
                                      CheckpointImage& image, char* reason, size_t reason_size) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::snprintf(reason, reason_size, "it cannot be opened (%s)",
                  system_error_text(errno).c_str());
    return CheckpointStatus::unreadable;
  }
  const size_t size = std::fread(buffer, 1, kCheckpointMaxBytes + 1, file);
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) {
    std::snprintf(reason, reason_size, "it cannot be read (%s)", system_error_text(error).c_str());
    return CheckpointStatus::unreadable;
  }
  return decode_checkpoint(buffer, size, fingerprint, image, reason, reason_size);
}

}  // namespace ondara
