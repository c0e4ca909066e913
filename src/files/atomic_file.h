// The one way the program replaces a whole file: checkpoints, the summary
// files, run markers, a sweep's tidied logs, export-c's output.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/file_lock.h"

namespace ondara {

// Replaces a file atomically: the bytes go to a new temporary file in the
// same folder, named after the file (".tmp-" and six characters follow the
// name, which is cut short where the whole would exceed the folder's longest
// name), are synced to disk, and the temporary file is renamed over path;
// then the folder is synced so that the rename itself survives a crash. At
// any moment path holds either its old content or the new one, and a failed
// step leaves the old content and no temporary file.
//
// The link policy: a path that is a symbolic link (or a chain of them) is
// written through. The links are followed once, when the object is made:
// the file they lead to is the one replaced, with its temporary file in its
// own folder, and every link stays a link (a summary.csv linked into a
// shared folder stays linked). The temporary file itself is always created
// anew (O_EXCL, O_NOFOLLOW: never through a link or over another file).
//
// A name that exists and is no regular file (a folder, a named pipe, a
// device) is never replaced: renaming over it would put a plain file in its
// place. The new file takes the permission bits of the file it replaces; a
// new name gets 0666 less the umask, as every file the program creates.
// The names are formed once, so a write allocates nothing.
class AtomicFile {
 public:
  explicit AtomicFile(const std::string& path);
  // The name as given, for messages.
  const std::string& path() const { return path_; }
  // The name written: path, or the name its links lead to.
  const std::string& target() const { return target_; }
  // False when a step failed (the reason, with the system's message, in
  // reason; errno that of the failed step); the temporary file is then
  // removed and path is as before. With a lock that is held, the new file is
  // locked before it takes the name and the lock moves to it. With a lock
  // that found the name missing, the new file is locked and takes the name
  // only if it is still free (a hard link, then the temporary name goes):
  // errno EEXIST when another file took it meanwhile. Where the file system
  // has no hard links it is renamed as usual. Links of path that could not
  // be followed (a loop) fail every write, with their errno.
  bool replace(const uint8_t* bytes, size_t size, char* reason, size_t reason_size,
               FileLock* lock = nullptr);
  // The same write, but the new file takes the name only while it is free
  // (a hard link; renamed where the file system has none): false with errno
  // EEXIST, and the file there left as it was, when the name is taken.
  bool create(const uint8_t* bytes, size_t size, char* reason, size_t reason_size);

  // Removes the temporary files of this name that writers killed before
  // their rename left behind (the name, ".tmp-" and six letters or digits,
  // as this class makes them), untouched for 10 seconds and unlocked; only
  // the holder of the name's lock calls it, since no writer of the name is
  // then between its open and its rename but one that lost the race for a
  // name not made yet (whose temporary is new, or locked). A name cut short
  // for its temporaries is left alone (another long name may share the
  // cut). Returns how many were removed.
  int remove_stale_temporaries() const;

 private:
  bool name_cut_ = false;  // the temporary's name holds only part of the name
  bool write(const uint8_t* bytes, size_t size, char* reason, size_t reason_size, FileLock* lock,
             bool only_if_absent);
  std::string path_;
  std::string target_;
  int link_error_ = 0;  // why the links of path could not be followed, or 0
  std::string folder_;
  std::string temporary_;  // its last six characters are rewritten for each try
};

// Replaces the file at path with bytes through an AtomicFile. False with the
// reason (the step that failed, the name and the system's message) and
// errno that of the failed step.
bool replace_file(const std::string& path, const std::string& bytes, std::string& reason);

// Writes the file at path through AtomicFile::create: only where no file is
// there yet (false with errno EEXIST otherwise, the file left alone).
bool create_file(const std::string& path, const std::string& bytes, std::string& reason);

}  // namespace ondara
