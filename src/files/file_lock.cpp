#include "files/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/file_error.h"
#include "message/message.h"

namespace ondara {

namespace {

// How often acquire starts over when the name was replaced between its
// opening and its locking (each time another run wrote a checkpoint).
constexpr int kLockAttempts = 100;

// Whether path still leads to the file open as fd.
bool still_named(int fd, const char* path) {
  struct stat open_file = {};
  struct stat named = {};
  return ::fstat(fd, &open_file) == 0 && ::stat(path, &named) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

}  // namespace

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

// Opens without waiting, looks at the type, then tries the lock without
// waiting. A lock taken on a file that another run has just replaced is
// given up and the name tried again, so what ends locked is the file under
// the name. A file that may be written but not read is opened for writing
// (nothing is written through it): a lock needs only an open file, and a
// checkpoint left unlocked could be written by two runs at once.
LockResult FileLock::acquire(const char* path, char* reason, size_t reason_size) {
  claimable_ = false;
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    // Opened for writing where it may be, as a file system that emulates
    // flock by byte-range locks (NFS) needs for an exclusive lock; else for
    // reading (a read-only file or file system), else for writing alone.
    int fd = ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      claimable_ = true;
      return LockResult::missing;
    }
    if (fd < 0) {
      const int error = errno;
      std::snprintf(reason, reason_size, translate("no se puede abrir: %s"),
                    file_error_reason(error, FileAccess::open).c_str());
      return LockResult::failed;
    }
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      std::snprintf(reason, reason_size,
                    translate("existe y no es un archivo normal (%s); no se toca"),
                    file_kind(status.st_mode));
      ::close(fd);
      return LockResult::not_regular;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EINTR) continue;
      if (error == EWOULDBLOCK) {
        std::snprintf(reason, reason_size, "%s", translate(kInUseByAnotherRun));
        return LockResult::in_use;
      }
      std::snprintf(reason, reason_size, translate("no se puede bloquear: %s"),
                    file_error_reason(error, FileAccess::open).c_str());
      return LockResult::failed;
    }
    if (!still_named(fd, path)) {
      ::close(fd);
      continue;
    }
    moved_to(fd);
    return LockResult::locked;
  }
  std::snprintf(reason, reason_size, "%s",
                translate("otra b\xFAsqueda lo est\xE1 usando (no deja de reemplazarse)"));
  return LockResult::in_use;
}

int lock_file_for_writing(const char* path, bool create, LockResult& result, char* reason,
                          size_t reason_size) {
  const int flags = O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0);
  const int fd = ::open(path, flags, 0644);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT && !create) {
      result = LockResult::missing;
      return -1;
    }
    result = error == ELOOP ? LockResult::not_regular : LockResult::failed;
    if (error == ELOOP) {
      std::snprintf(reason, reason_size, "%s",
                    translate("es un enlace simb\xF3lico; no se sigue ni se toca"));
    } else {
      std::snprintf(
          reason, reason_size, translate("no se puede abrir: %s"),
          file_error_reason(error, create ? FileAccess::create : FileAccess::open).c_str());
    }
    return -1;
  }
  struct stat status = {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    std::snprintf(reason, reason_size,
                  translate("existe y no es un archivo normal (%s); no se toca"),
                  file_kind(status.st_mode));
    ::close(fd);
    result = LockResult::not_regular;
    return -1;
  }
  int locked = ::flock(fd, LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR) locked = ::flock(fd, LOCK_EX | LOCK_NB);
  if (locked != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
      std::snprintf(reason, reason_size, "%s", translate(kInUseByAnotherRun));
      result = LockResult::in_use;
    } else {
      std::snprintf(reason, reason_size, translate("no se puede bloquear: %s"),
                    file_error_reason(error, FileAccess::open).c_str());
      result = LockResult::failed;
    }
    return -1;
  }
  result = LockResult::locked;
  return fd;
}

void FileLock::moved_to(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  claimable_ = false;
}

void FileLock::hand_to(FileLock& other) {
  other.moved_to(fd_);
  fd_ = -1;
  claimable_ = false;
}

}  // namespace ondara
