// The subcommands of experiments: "ondara16 sweep ..." runs many seeded runs
// of one or more configurations, "ondara16 summarize DIR" writes the summary
// of a folder of runs.
#pragma once

namespace ondara {

// Exit code of a sweep with a failed run, and of summarize on a damaged log.
constexpr int kExitRunFailed = 9;

// Whether argv[1] names one of these subcommands.
bool is_experiment_command(const char* name);

// Runs the subcommand named by argv[1]; returns the exit code.
int run_experiment_command(int argc, char** argv);

}  // namespace ondara
