#include "driver/standard_output.h"

#include <cerrno>

#include "files/file_error.h"
#include "message/message.h"

namespace ondara {

// errno is read as the flush leaves it: when an earlier write failed and the
// flush has nothing left to write, it still tells that write's reason.
bool standard_output_written(const char* command, std::FILE* out, std::FILE* err) {
  if (std::fflush(out) == 0 && std::ferror(out) == 0) return true;
  const int error_number = errno;
  std::fprintf(
      err, translate(message_id("ondara16 %s: no se pudo escribir la salida est\xE1ndar: %s\n")),
      command, file_error_reason(error_number, FileAccess::create).c_str());
  return false;
}

}  // namespace ondara
