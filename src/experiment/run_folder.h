// The folder of one run of a sweep, DIR/<configuration name>/seed-<N>/: the
// run's own results file and log.jsonl, written by the program run there
// exactly as a single run writes them, and beside them, under names that
// begin with ".ondara16-", what the sweep keeps of the run: the marker (the
// configuration's fingerprint, the seed, the budget, the state and the wall
// time) and, while the run is unfinished or stopped by its budget, its
// checkpoint.
#pragma once

#include <cstdint>
#include <string>

namespace ondara {

inline constexpr const char* kRunLogName = "log.jsonl";
inline constexpr const char* kRunMarkerName = ".ondara16-run";
inline constexpr const char* kRunCheckpointName = ".ondara16-checkpoint";
inline constexpr const char* kRunLockName = ".ondara16-lock";
inline constexpr const char* kRunReservedPrefix = ".ondara16-";

// The folder of one run inside the sweep's output folder.
std::string run_folder_path(const std::string& out_dir, const std::string& configuration,
                            uint32_t seed);

// The name of a configuration's run folders: its file name without the last
// extension ("runs/hard.ini" is "hard").
std::string configuration_name(const std::string& path);

// Why a configuration cannot be swept under that name with that results
// file name, or "" when it can: the name must be usable as a folder of its
// own beside the summary files (not empty, not hidden, not summary.csv,
// summary.json, compare.csv, compare.json, fixed_target.csv or
// fixed_budget.csv, at most 255 bytes); the results file must stay inside the run folder and not
// take the name of the log or of the sweep's own files.
std::string sweep_layout_problem(const std::string& name, const std::string& results_name);

enum class RunState { running, complete, stopped };

// The marker of a run. The budget is the one the run was started with, so
// that a later sweep with another budget continues a stopped run instead of
// keeping it.
struct RunMarker {
  uint64_t fingerprint = 0;
  uint32_t seed = 0;
  bool has_max_steps = false;
  uint64_t max_steps = 0;
  bool has_max_seconds = false;
  double max_seconds = 0.0;
  RunState state = RunState::running;
  double wall_seconds = 0.0;  // of the program's runs in this folder so far
};

// Writes the marker through a temporary file renamed over it (synced first),
// so that a kill leaves the old marker or the new one. False with the reason
// in problem.
bool write_run_marker(const std::string& folder, const RunMarker& marker, std::string& problem);

enum class MarkerRead { missing, ok, damaged, unreadable };

// The most wall seconds a marker may hold (about 317 years): more is no
// time a run took.
inline constexpr double kMaxMarkerWallSeconds = 1e10;

// Reads the marker of a folder: missing when there is none, damaged when it
// is not a marker this program wrote (a line out of its form, a budget or
// wall time that is no number of its range), unreadable when it cannot be
// opened or read (out of file descriptors, no permission). With problem,
// the rule broken or the reason of the failure.
MarkerRead read_run_marker(const std::string& folder, RunMarker& marker,
                           std::string* problem = nullptr);

enum class FolderLock : uint8_t {
  locked,
  busy,     // another process holds it
  foreign,  // the folder holds files and no marker: no lock file is made there
  failed,   // the folder or its lock file cannot be opened or locked (reason)
};

// Takes an exclusive lock on a run folder, so that two sweeps never run or
// repair the same run at once: flock on the regular file .ondara16-lock in
// it, opened for writing (see lock_file_for_writing), made where it is
// missing only in a folder that holds the sweep's marker or nothing but
// the sweep's own files, so that a folder of other files is never written
// into. Returns the descriptor, or -1 with result (and reason for failed).
int lock_run_folder(const std::string& folder, FolderLock& result, std::string& reason);

// Releases a lock taken by lock_run_folder; -1 is no lock.
void unlock_run_folder(int fd);

// Whether two markers were started with the same budget.
bool same_budget(const RunMarker& a, const RunMarker& b);

}  // namespace ondara
