/*
 * Loads a checkpoint file into the caller's buffer and hands the bytes to decode_checkpoint,
 * turning a failed open or read into unreadable with a reason.
 */
#include "driver/checkpoint_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "message/file_error.h"
#include "message/message.h"

namespace ondara {

CheckpointStatus read_checkpoint_file(const char* path, uint64_t fingerprint, uint8_t* buffer,
                                      CheckpointImage& image, char* reason, size_t reason_size,
                                      const ParameterSet* current) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    const int error = errno;
    std::snprintf(reason, reason_size, translate("no se puede abrir: %s"),
                  file_error_reason(error, FileAccess::open).c_str());
    return CheckpointStatus::unreadable;
  }
  // A file over the limit arrives as kCheckpointMaxBytes + 1 bytes, more than the decoder accepts,
  // and its rest is not read.
  const size_t size = std::fread(buffer, 1, kCheckpointMaxBytes + 1, file);
  const bool failed = std::ferror(file) != 0;
  // Taken before fclose, which may overwrite errno.
  const int error = errno;
  std::fclose(file);
  if (failed) {
    std::snprintf(reason, reason_size, translate("no se puede leer: %s"),
                  file_error_reason(error, FileAccess::open).c_str());
    return CheckpointStatus::unreadable;
  }
  return decode_checkpoint(buffer, size, fingerprint, image, reason, reason_size, current);
}

}  // namespace ondara
