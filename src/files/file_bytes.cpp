#include "files/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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

// The new file is named path.tmp-XXXXXX by mkstemp (O_EXCL: an existing
// name or a link there is never opened) and made readable as a file the
// program creates otherwise would be (mode 0666 less the umask).
bool replace_file_bytes(const char* path, const std::string& bytes) {
  std::string temporary = std::string(path) + ".tmp-XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool written = ::fchmod(fd, 0666 & ~mask) == 0;
  for (size_t at = 0; written && at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) at += static_cast<size_t>(n);
  }
  const int write_error = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path) != 0) {
    const int error_number = !written ? write_error : errno;
    std::remove(temporary.c_str());
    errno = error_number;
    return false;
  }
  return true;
}

}  // namespace ondara
