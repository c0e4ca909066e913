/*
 * Writes a complete temporary file and then renames it over the target. Once the file is open, the
 * first failing step records its message and the later steps are skipped, except the close, which
 * always runs; one shared exit then reports and cleans up. The temporary name is fixed, so
 * replacements of one path must not overlap.
 */
#include "driver/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "message/file_error.h"
#include "message/message.h"

namespace ondara {

AtomicFile::AtomicFile(const std::string& path) : path_(path), temporary_(path + ".tmp") {
  const size_t slash = path.rfind('/');
  // "a/b.ckp" gives "a", "/b.ckp" gives "/" and a bare "b.ckp" gives ".".
  folder_ = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Each step retries writes cut short by a signal. Syncing the folder is best
// effort: some file systems refuse it, and the rename has happened by then.
bool AtomicFile::replace(const uint8_t* bytes, size_t size, char* reason,
                         size_t reason_size) const {
  const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int error = errno;
    std::snprintf(reason, reason_size, translate("no se puede crear '%s': %s"), temporary_.c_str(),
                  file_error_reason(error, FileAccess::create).c_str());
    return false;
  }
  const char* failed_step = nullptr;  // the message of the step that failed
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_step = message_id("no se puede escribir '%s': %s");
      break;
    }
    // A write may accept fewer bytes than asked; the next pass continues after them.
    done += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on
  // incomplete content.
  if (failed_step == nullptr && ::fsync(fd) != 0) {
    failed_step = message_id("no se puede sincronizar '%s' con el disco: %s");
  }
  // Saved before close, which may overwrite errno; used only if a step failed.
  int error = errno;
  if (::close(fd) != 0 && failed_step == nullptr) {
    failed_step = message_id("no se puede cerrar '%s': %s");
    error = errno;
  }
  if (failed_step == nullptr && std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    failed_step = message_id("no se puede renombrar '%s': %s");
    error = errno;
  }
  if (failed_step != nullptr) {
    std::snprintf(reason, reason_size, translate(failed_step), temporary_.c_str(),
                  file_error_reason(error, FileAccess::create).c_str());
    ::unlink(temporary_.c_str());
    return false;
  }
  const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace ondara
