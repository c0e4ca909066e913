// The check that what a command printed on standard output got there.
#pragma once

#include <cstdio>

namespace ondara {

// Whether everything printed to out reached it. Otherwise (a full disk, a
// closed pipe) says so on err, naming command ("--help", "sweep", ...) and
// the reason, and returns false: an output that is not there must not end
// as a success.
bool standard_output_written(const char* command, std::FILE* out, std::FILE* err);

}  // namespace ondara
