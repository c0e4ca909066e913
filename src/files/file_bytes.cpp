#include "files/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_error.h"
#include "message/message.h"

namespace ondara {

// A named pipe is opened without waiting when it is not to be read, so that
// one with no writer is refused rather than waited on; a device is never
// read, so /dev/zero cannot fill memory nor a terminal wait for input.
std::string read_input_file(const char* path, bool pipes, size_t max_bytes, std::string& bytes) {
  bytes.clear();
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | (pipes ? 0 : O_NONBLOCK));
  if (fd < 0) return file_error_reason(errno, FileAccess::open);
  struct stat status = {};
  if (::fstat(fd, &status) != 0) {
    const int error_number = errno;
    ::close(fd);
    return file_error_reason(error_number, FileAccess::open);
  }
  if (S_ISDIR(status.st_mode)) {
    ::close(fd);
    return file_error_reason(EISDIR, FileAccess::open);
  }
  if (!S_ISREG(status.st_mode) && !(pipes && S_ISFIFO(status.st_mode))) {
    ::close(fd);
    return translate("no es un archivo normal");
  }
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error_number = errno;
      ::close(fd);
      bytes.clear();
      return file_error_reason(error_number, FileAccess::open);
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<size_t>(n) > max_bytes) {
      ::close(fd);
      bytes.clear();
      return format_message(translate("tiene m\xE1s de %zu bytes"), max_bytes);
    }
    bytes.append(block, static_cast<size_t>(n));
  }
  ::close(fd);
  return std::string();
}

}  // namespace ondara
