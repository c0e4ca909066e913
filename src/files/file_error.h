// The reason a file could not be opened, read or written, as a message
// shows it.
#pragma once

#include <sys/types.h>

#include <string>

namespace ondara {

// Which call failed: one that creates or replaces the file (a missing name
// then means a missing folder) or one that opens an existing file.
enum class FileAccess { create, open };

// A short reason for the errno value error_number, in the run's language,
// followed by the system's own text in parentheses: "no hay permiso
// (Permission denied)". An errno without a reason of its own gives the
// system's text alone; 0 gives "sin detalle".
std::string file_error_reason(int error_number, FileAccess access);

// The system's text for the errno value error_number ("Permission denied").
// Read with strerror_r, so that threads never share strerror's buffer.
std::string system_error_text(int error_number);

// What a name whose type is mode and that is no regular file is, for a
// message, in the run's language: "una carpeta", "una tubería", ...
const char* file_kind(mode_t mode);

}  // namespace ondara
