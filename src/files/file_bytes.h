// Whole input files as bytes: reading a log, a results file or a marker
// without ever waiting on a device or exhausting memory. (A file is
// replaced whole by replace_file, files/atomic_file.h.)
#pragma once

#include <cstddef>
#include <string>

namespace ondara {

// The most bytes an input file may hold: far beyond any log or results
// file a search writes, far below what would exhaust memory.
constexpr size_t kMaxInputFileBytes = size_t{1} << 30;

// Reads the file at path into bytes. Returns an empty string on success,
// otherwise the reason, in the run's language: the open's failure, a
// folder, anything else that is not a regular file (a device, a socket, and
// a named pipe unless pipes is set; a pipe is read to its end, waiting for
// its writer as cat would), more than max_bytes, or a failed read.
std::string read_input_file(const char* path, bool pipes, size_t max_bytes, std::string& bytes);

}  // namespace ondara
