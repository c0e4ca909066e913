// Atomic replacement of a whole file, for checkpoints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ondara {

// Replaces a file atomically: the bytes go to "<path>.tmp" in the same
// folder, are synced to disk, and the temporary file is renamed over path;
// then the folder is synced so that the rename itself survives a crash. At
// any moment path holds either its old content or the new one. The paths are
// formed once, so a write allocates nothing.
class AtomicFile {
 public:
  explicit AtomicFile(const std::string& path);
  const std::string& path() const { return path_; }
  // False when a step failed (the reason, with the system's message, in
  // reason); the temporary file is then removed and path is as before.
  bool replace(const uint8_t* bytes, size_t size, char* reason, size_t reason_size) const;

 private:
  std::string path_;
  std::string temporary_;
  std::string folder_;
};

}  // namespace ondara
