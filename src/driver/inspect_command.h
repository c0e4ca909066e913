// The subcommands that look at what a search found: `replay` scores the
// champions of a results file or a log again, tabulates or traces them;
// `export-c` writes them as C functions.
#pragma once

#include <cstdio>

namespace ondara {

// Exit codes of the two subcommands besides 0 (done, and for replay: every
// recomputed error agrees with the recorded one).
constexpr int kExitReplayDiffers = 1;          // replay: some error differs
constexpr int kExitInspectUsage = 2;           // bad command line, or SOURCE unreadable or refused
constexpr int kExitInspectWriteFailed = 4;     // export-c: the output file could not be written
constexpr int kExitInspectConfiguration = 10;  // the configuration cannot be opened or is refused

// Whether argv[1] names one of these subcommands.
bool is_inspect_command(int argc, char** argv);

// Runs the subcommand of argv[1] with the options after it; out and err are
// the console streams. Returns the exit code.
int run_inspect_command(int argc, char** argv, std::FILE* out, std::FILE* err);

// The entry point of the subcommands: opens the message catalogs, then runs
// on the standard streams.
int inspect_main(int argc, char** argv);

}  // namespace ondara
