// Whole files as bytes: reading an input file (a log, a results file)
// without ever waiting on a device or exhausting memory, and replacing a
// file whole, so that a reader sees the old bytes or the new ones.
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

// Writes bytes to a new file beside path (a name of its own, created
// exclusively, so that no link or other file is written through) and
// renames it over path. False with errno set when a step fails; the new
// file is then removed and path left as it was.
bool replace_file_bytes(const char* path, const std::string& bytes);

}  // namespace ondara
