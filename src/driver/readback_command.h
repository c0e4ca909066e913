// The subcommands that look at what a search found: `replay` scores the
// champions of a results file or a log again, tabulates or traces them;
// `export-c` writes them as C functions.
#pragma once

#include <cstdio>
#include <string>

#include "config/parameter_set.h"

namespace ondara {

// Whether name (argv[1]) is one of these subcommands.
bool is_readback_command(const char* name);

// Runs the subcommand of argv[1] with the options after it; out and err are
// the console streams. Returns the exit code.
int run_readback_command(int argc, char** argv, std::FILE* out, std::FILE* err);

// Reads and checks the configuration at path as a search would, but only
// reading it (a file one may read and not write serves); false after the
// messages on err, which name command ("replay", ...).
bool load_readback_configuration(const char* command, const std::string& path, ParameterSet& params,
                                 std::FILE* err);

// The entry point of the subcommands: opens the message catalogs, then runs
// on the standard streams.
int readback_main(int argc, char** argv);

}  // namespace ondara
