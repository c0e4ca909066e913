// A sweep: every listed seed of every configuration run once, each run a
// child process of the program started in its own folder
// DIR/<configuration>/seed-<N>/ with --seed N --log log.jsonl, as many at a
// time as asked, each on one thread. A sweep that is stopped or killed and
// started again keeps the runs that ended, continues the others from their
// checkpoints, and refuses folders that hold another run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "experiment/summary.h"
#include "report/configuration_values.h"

namespace ondara {

// What tells cheaply that a file was changed or replaced: its inode, size
// and time of last change (any write or rename moves it).
struct FileStamp {
  bool known = false;  // false: the file could not be examined
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at path now.
FileStamp file_stamp(const std::string& path);

struct SweepConfiguration {
  std::string name;            // of the run folders
  std::string path;            // absolute path of the configuration file
  std::string given_path;      // as given, for messages
  uint64_t fingerprint = 0;    // of its values, kept in each run's marker
  FileStamp stamp;             // taken before the file was read for the fingerprint
  ConfigurationValues values;  // as a run's start line holds them
  // The configuration in the reader's format, which the sweep keeps as
  // DIR/<name>/configuration.ini. A variant's runs read that file (path is
  // then its name, and stamp is taken once the sweep has written it).
  std::string file_text;
  bool runs_from_copy = false;
};

// The name of the copy of its configuration in each configuration folder.
inline constexpr const char* kConfigurationCopyName = "configuration.ini";

// Reads a configuration file again as the sweep read it; its fingerprint,
// false when it cannot be read or is refused now.
using FingerprintReader = bool (*)(const SweepConfiguration& configuration, uint64_t& fingerprint);

struct SweepSettings {
  std::string program;  // the executable started for each run
  // Tells whether a configuration whose file changed (a write, a chmod, a
  // touch) still holds the values the sweep read; null: any change is one.
  FingerprintReader fingerprint_now = nullptr;
  std::vector<SweepConfiguration> configurations;
  std::vector<uint32_t> seeds;
  std::string out_dir;
  int jobs = 1;
  bool has_max_steps = false;
  uint64_t max_steps = 0;
  bool has_max_seconds = false;
  double max_seconds = 0.0;
  std::string max_seconds_text;  // as given, passed on to each run
  bool progress = false;
  bool progress_terminal = false;  // redraw one line in place
  bool write_summary = true;
};

enum class SweepResult {
  all_complete,
  some_stopped,     // at least one run stopped at its budget
  output_unusable,  // the output folder cannot be created
  folder_refused,   // a run folder holds something else; nothing was run
  run_failed,       // a run ended otherwise than complete or stopped
  interrupted,      // SIGINT: the runs were stopped and can be continued
  terminated,       // SIGTERM: likewise
  hung_up,          // SIGHUP: likewise
  summary_damaged,  // a log in the output folder cannot be read
  summary_unwritten,
};

// The threads of the run at position (0 = the first started) among the left
// runs of a sweep of jobs processors. Every output byte is the same at every
// thread count, so once fewer runs are left than jobs, their processors are
// shared: each has jobs / left, the first jobs % left one more (at most
// kMaxThreads, the bound of --threads). With as many runs as jobs or more, each has one.
int processor_share(size_t jobs, size_t left, size_t position);

// The open files a sweep holds itself: a lock and a file of messages for
// each run at a time, and at most this many besides (the standard streams,
// a marker, log or summary being written, a folder being judged or locked).
inline constexpr uint64_t kSweepFilesPerRun = 2;
inline constexpr uint64_t kSweepFilesBesides = 16;

// The most runs at a time that a limit of open files leaves room for; 0
// when it leaves none.
size_t jobs_within_file_limit(uint64_t limit);

// Runs the sweep: messages on err, the summary table on out. While it runs
// SIGINT, SIGTERM and SIGHUP are taken by the sweep, which passes them on to the
// runs once and waits for them to stop.
SweepResult run_sweep(const SweepSettings& settings, std::FILE* out, std::FILE* err);

// Writes the summary of dir (summary.csv, summary.json) and its anytime
// views (fixed_target.csv, fixed_budget.csv) and prints its table on out;
// messages on err. ok, incomplete (written, but some run was left out
// unfinished, or no run counted), no runs (a message), damaged or
// unwritten. runs_of_command: the runs of the sweep that asks (0: none),
// so that a table covering more runs than those (runs that earlier sweeps
// left in dir) says so under it.
enum class SummarizeResult { ok, incomplete, no_runs, damaged, unwritten };
SummarizeResult summarize_folder(const std::string& dir, std::FILE* out, std::FILE* err,
                                 const AnytimeSettings& anytime = {}, size_t runs_of_command = 0);

}  // namespace ondara
