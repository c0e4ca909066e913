// The subcommands of experiments: "ondara16 sweep ..." runs many seeded runs
// of one or more configurations, "ondara16 summarize DIR" writes the summary
// of a folder of runs.
#pragma once

namespace ondara {

// Whether argv[1] names one of these subcommands.
bool is_experiment_command(const char* name);

// Runs the subcommand named by argv[1]; returns the exit code.
int run_experiment_command(int argc, char** argv);

}  // namespace ondara
