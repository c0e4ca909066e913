#include "checkpoint/checkpoint_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/file_error.h"
#include "message/message.h"

namespace ondara {

// Opened without waiting (a pipe without writer would hold the program
// forever) and looked at before a byte is read; only a regular file is read.
// Reads retry when a signal cuts them short.
CheckpointStatus read_checkpoint_file(const char* path, uint64_t fingerprint, uint8_t* buffer,
                                      CheckpointImage& image, char* reason, size_t reason_size,
                                      const ParameterSet* current) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    std::snprintf(reason, reason_size, translate("no se puede abrir: %s"),
                  file_error_reason(error, FileAccess::open).c_str());
    return CheckpointStatus::unreadable;
  }
  struct stat status = {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    std::snprintf(
        reason, reason_size, translate("no es un archivo normal (%s)"),
        S_ISREG(status.st_mode) ? system_error_text(errno).c_str() : file_kind(status.st_mode));
    ::close(fd);
    return CheckpointStatus::unreadable;
  }
  size_t size = 0;
  int error = 0;
  while (size < kCheckpointMaxBytes + 1) {
    const ssize_t n = ::read(fd, buffer + size, kCheckpointMaxBytes + 1 - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    size += static_cast<size_t>(n);
  }
  ::close(fd);
  if (error != 0) {
    std::snprintf(reason, reason_size, translate("no se puede leer: %s"),
                  file_error_reason(error, FileAccess::open).c_str());
    return CheckpointStatus::unreadable;
  }
  return decode_checkpoint(buffer, size, fingerprint, image, reason, reason_size, current);
}

}  // namespace ondara
