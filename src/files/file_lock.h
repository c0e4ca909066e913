// An exclusive lock on a file for the whole run, so that two runs given the
// same file (a checkpoint, a run folder's marker) cannot tear each other's
// writes: the second is refused at once. The lock is the system's lock (flock) on the file the
// name leads to; since every write replaces that file by a new one, the
// writer locks the new file before renaming it over the name and lets the
// old one go after, so the file under the name is locked at every moment.
// The lock goes with the process, however it ends, and leaves no file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "message/message.h"

namespace ondara {

// The reason of a file that another run holds (a message id).
inline constexpr const char* kInUseByAnotherRun = message_id("otra b\xFAsqueda lo est\xE1 usando");

enum class LockResult : uint8_t {
  locked,       // held by this run
  missing,      // no file of that name yet: the first write makes it, locked
  in_use,       // another run holds it
  not_regular,  // the name exists and is no regular file (left alone)
  failed,       // the name cannot be opened (the reason says why)
};

// Opens the regular file at path for reading and writing, creating it
// (mode 0644) when create says so, without following a symbolic link, and
// locks it without waiting: a lock file, which is never replaced. Opened
// for writing because a file system that emulates flock by byte-range
// locks (NFS) grants an exclusive lock only on a file open for writing.
// Returns the descriptor (close-on-exec), or -1 with the result: missing
// (no such file, and create false), in_use, not_regular, or failed, with a
// one-line reason for the last three.
int lock_file_for_writing(const char* path, bool create, LockResult& result, char* reason,
                          size_t reason_size);

class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Locks the file at path. Anything but locked and missing writes a
  // one-line reason into reason.
  LockResult acquire(const char* path, char* reason, size_t reason_size);

  bool held() const { return fd_ >= 0; }
  // Whether the last acquire found no file of that name: the writer then
  // creates the name itself, exclusively, with its new file locked.
  bool claimable() const { return claimable_; }

  // The file at the name was replaced by the one open as fd, which the
  // caller has locked: the lock now holds fd, and the old file is let go.
  void moved_to(int fd);

  // Hands the lock to other (which must hold none), leaving this one empty.
  void hand_to(FileLock& other);

 private:
  int fd_ = -1;
  bool claimable_ = false;
};

}  // namespace ondara
