// The subcommands that give other programs (ondara16-plot among them) what
// the program itself reads, in CSV: `events` the events of a run's log as
// the one reader of logs takes them, `settings` the 22 configuration values
// of a log's start line or of a configuration file.
#pragma once

#include <cstdio>

namespace ondara {

// Whether name (argv[1]) is one of these subcommands.
bool is_log_data_command(const char* name);

// Runs the subcommand of argv[1] with the words after it; out and err are
// the console streams. Returns the exit code.
int run_log_data_command(int argc, char** argv, std::FILE* out, std::FILE* err);

// The entry point: opens the message catalogs, then runs on the standard
// streams.
int log_data_main(int argc, char** argv);

}  // namespace ondara
