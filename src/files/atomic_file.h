// Atomic replacement of a whole file, for checkpoints.
#pragma once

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
// any moment path holds either its old content or the new one. The
// temporary file is always created anew (never through a link or over
// another file). A path that is a symbolic link (or a chain of them) is
// followed once, when the object is made: the file it leads to is the one
// replaced, with its temporary file in its own folder, and the link stays.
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

 private:
  std::string path_;
  std::string target_;
  int link_error_ = 0;  // why the links of path could not be followed, or 0
  std::string folder_;
  std::string temporary_;  // its last six characters are rewritten for each try
};

}  // namespace ondara
