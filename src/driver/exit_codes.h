// The program's exit codes, one per way a run can end.
#pragma once

namespace ondara {

constexpr int kExitHelp = 0;               // --help, --version
constexpr int kExitFinished = 1;           // search complete, or configuration not openable
constexpr int kExitUsage = 2;              // bad command line
constexpr int kExitStopped = 3;            // --max-steps or --max-seconds reached
constexpr int kExitWriteFailed = 4;        // the champions could not be written
constexpr int kExitCheckpointRefused = 5;  // --resume: the checkpoint cannot be used
constexpr int kExitCheckpointLost = 6;     // stopped by a bound, final checkpoint not written
constexpr int kExitLogFailed = 7;          // a log write failed: the log is incomplete
constexpr int kExitCheckpointLocked = 8;   // another run holds the checkpoint
constexpr int kExitRunFailed = 9;          // sweep: a run failed; summarize: a log is damaged
// replay and export-c: 0 done (replay: every error agrees), 1 (replay) an
// error differs, 2 usage or a SOURCE that cannot be read, 4 (export-c) the
// output file not written, 10 the configuration cannot be opened or is refused.
constexpr int kExitReplayDiffers = 1;
constexpr int kExitConfigurationUnusable = 10;
constexpr int kExitHungUp = 129;       // SIGHUP: 128 + 1
constexpr int kExitInterrupted = 130;  // SIGINT: 128 + 2
constexpr int kExitTerminated = 143;   // SIGTERM: 128 + 15

}  // namespace ondara
