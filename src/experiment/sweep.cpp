#include "experiment/sweep.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "experiment/compare.h"
#include "experiment/run_folder.h"
#include "experiment/run_outcome.h"
#include "experiment/summary.h"
#include "experiment/sweep_progress.h"
#include "files/atomic_file.h"
#include "files/file_bytes.h"
#include "files/file_error.h"
#include "files/link_target.h"
#include "message/message.h"
#include "report/json_line.h"
#include "search/search_runner.h"

namespace ondara {

namespace fs = std::filesystem;

namespace {

// The messages of this file.
std::string cannot_create_output(const std::string& dir, int error_number) {
  return format_message(
      translate("ondara16 sweep: no se puede crear la carpeta de salida '%s': %s"),
      shown_name(dir).c_str(), file_error_reason(error_number, FileAccess::create).c_str());
}
std::string dangling_output(const std::string& dir, const std::string& target) {
  return format_message(
      translate(
          "ondara16 sweep: la carpeta de salida '%s' es un enlace simb\xF3lico a '%s', que no "
          "existe; cree esa carpeta o d\xE9 otra con --out"),
      shown_name(dir).c_str(), shown_name(target).c_str());
}
std::string not_a_folder(const std::string& folder) {
  return format_message(
      translate("ondara16 sweep: '%s' existe y no es una carpeta; no se ha tocado"),
      shown_name(folder).c_str());
}
std::string foreign_files(const std::string& folder) {
  return format_message(translate("ondara16 sweep: '%s' contiene archivos pero ninguna marca de "
                                  "ejecuci\xF3n de un barrido (.ondara16-run); no se sobrescribe"),
                        shown_name(folder).c_str());
}
std::string damaged_marker(const std::string& folder, const std::string& rule) {
  return format_message(translate("ondara16 sweep: la marca '%s/.ondara16-run' est\xE1 da\xF1"
                                  "ada (%s); la carpeta no se sobrescribe"),
                        shown_name(folder).c_str(), rule.c_str());
}
std::string unreadable_marker(const std::string& folder, const std::string& reason) {
  return format_message(
      translate("ondara16 sweep: no se puede leer la marca '%s/.ondara16-run': %s; la carpeta no "
                "se toca"),
      shown_name(folder).c_str(), reason.c_str());
}
std::string other_configuration(const std::string& folder, uint64_t theirs, uint64_t ours) {
  return format_message(
      translate("ondara16 sweep: '%s' contiene una ejecuci\xF3n de otra configuraci\xF3n (huella "
                "%016llx, no %016llx); no se sobrescribe"),
      shown_name(folder).c_str(), static_cast<unsigned long long>(theirs),
      static_cast<unsigned long long>(ours));
}
std::string mixed_name(const std::string& name_dir, const std::string& folder,
                       const std::string& path, const std::string& differences) {
  return format_message(
      translate("ondara16 sweep: '%s' tiene ejecuciones de otra configuraci\xF3n que '%s' ('%s': "
                "%s, el primer valor el de esa ejecuci\xF3n); no se les a\xF1"
                "aden ejecuciones (d\xE9 otra carpeta con --out, u otro nombre al archivo)"),
      shown_name(name_dir).c_str(), shown_name(path).c_str(), shown_name(folder).c_str(),
      differences.c_str());
}
std::string other_seed(const std::string& folder, uint32_t theirs) {
  return format_message(
      translate(
          "ondara16 sweep: '%s' contiene la ejecuci\xF3n de la semilla %u; no se sobrescribe"),
      shown_name(folder).c_str(), static_cast<unsigned>(theirs));
}
std::string beyond_budget(const std::string& folder, uint64_t steps, uint64_t budget) {
  return format_message(
      translate("ondara16 sweep: '%s' tiene una ejecuci\xF3n de %llu pasos, m\xE1s que "
                "--max-steps %llu, y su resumen no ser\xED"
                "a el de ese presupuesto; no se sobrescribe (d\xE9 el presupuesto que "
                "ten\xED"
                "a, u otra carpeta con --out)"),
      shown_name(folder).c_str(), static_cast<unsigned long long>(steps),
      static_cast<unsigned long long>(budget));
}
std::string damaged_log(const std::string& folder, const LogProblem& problem) {
  return format_message(translate("ondara16 sweep: el registro '%s/log.jsonl' est\xE1 da\xF1"
                                  "ado en la l\xEDnea %d: %s; la carpeta no se sobrescribe"),
                        shown_name(folder).c_str(), problem.line, problem.what.c_str());
}
std::string refused_closing(size_t count) {
  return format_message(
      translate_plural(
          "ondara16 sweep: %zu carpeta de ejecuci\xF3n rechazada; no se ha ejecutado nada",
          "ondara16 sweep: %zu carpetas de ejecuci\xF3n rechazadas; no se ha ejecutado "
          "nada",
          count),
      count);
}
std::string run_failed_message(const std::string& folder, int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    return format_message(
        translate("ondara16 sweep: la ejecuci\xF3n de '%s' no se pudo iniciar (c\xF3"
                  "digo de salida 127)"),
        shown_name(folder).c_str());
  }
  if (WIFEXITED(status)) {
    return format_message(
        translate("ondara16 sweep: la ejecuci\xF3n de '%s' termin\xF3 con el c\xF3"
                  "digo de salida %d"),
        shown_name(folder).c_str(), WEXITSTATUS(status));
  }
  return format_message(
      translate("ondara16 sweep: la ejecuci\xF3n de '%s' fue terminada por la se\xF1"
                "al %d"),
      shown_name(folder).c_str(), WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
std::string inconsistent_end(const std::string& folder) {
  return format_message(
      translate("ondara16 sweep: la ejecuci\xF3n de '%s' termin\xF3 sin la \xFAltima "
                "l\xEDnea del registro que anuncia su c\xF3"
                "digo de salida"),
      shown_name(folder).c_str());
}
std::string configuration_changed(const std::string& path, const std::string& folder) {
  return format_message(translate("ondara16 sweep: la configuraci\xF3n '%s' ha cambiado desde que "
                                  "empez\xF3 el barrido; la ejecuci\xF3n de '%s' no se inicia"),
                        shown_name(path).c_str(), shown_name(folder).c_str());
}
std::string in_use(const std::string& folder) {
  return format_message(
      translate("ondara16 sweep: '%s' est\xE1 en uso por otro barrido; no se toca"),
      shown_name(folder).c_str());
}
std::string unlockable(const std::string& folder, const std::string& reason) {
  return format_message(
      translate("ondara16 sweep: no se puede bloquear la carpeta '%s' (%s); no se toca"),
      shown_name(folder).c_str(), reason.c_str());
}
std::string waiting_for(const std::string& folder) {
  return format_message(
      translate("ondara16 sweep: '%s' est\xE1 en uso por otro barrido; se espera a que lo deje"),
      shown_name(folder).c_str());
}
std::string folder_failure(const std::string& folder, const std::string& reason) {
  return format_message(
      translate("ondara16 sweep: la ejecuci\xF3n de '%s' no se puede iniciar: %s"),
      shown_name(folder).c_str(), reason.c_str());
}
std::string no_temporary_file(int error_number) {
  return format_message(translate("no hay archivo temporal para sus mensajes: %s"),
                        file_error_reason(error_number, FileAccess::create).c_str());
}
std::string fork_failed(int error_number) {
  return format_message(translate("no se pudo crear el proceso: %s"),
                        system_error_text(error_number).c_str());
}
std::string interrupted_message(size_t unfinished) {
  return format_message(
      translate_plural("ondara16 sweep: detenido; %zu ejecuci\xF3n sin terminar; la misma orden la "
                       "contin\xFA"
                       "a",
                       "ondara16 sweep: detenido; %zu ejecuciones sin terminar; la misma orden las "
                       "contin\xFA"
                       "a",
                       unfinished),
      unfinished);
}
std::string unfinished_left_out(size_t count) {
  return format_message(
      translate_plural("ondara16: %zu ejecuci\xF3n sin terminar queda fuera del resumen:",
                       "ondara16: %zu ejecuciones sin terminar quedan fuera del resumen:", count),
      count);
}
std::string runs_stopped_alone(size_t count) {
  return format_message(
      translate_plural("ondara16 sweep: %zu ejecuci\xF3n fue detenida por una se\xF1"
                       "al que no pas\xF3 por el barrido; la misma orden la contin\xFA"
                       "a",
                       "ondara16 sweep: %zu ejecuciones fueron detenidas por una se\xF1"
                       "al que no pas\xF3 por el barrido; la misma orden las contin\xFA"
                       "a",
                       count),
      count);
}
std::string no_runs_message(const std::string& dir) {
  return format_message(translate("ondara16: '%s' no contiene carpetas de ejecuciones "
                                  "(<configuraci\xF3n>/seed-<N>/log.jsonl)"),
                        shown_name(dir).c_str());
}
std::string covers_more(size_t covered, const std::string& dir, size_t ran) {
  return format_message(
      translate_plural("(la tabla abarca %zu ejecuciones en '%s', no solo la %zu de esta orden)",
                       "(la tabla abarca %zu ejecuciones en '%s', no solo las %zu de esta orden)",
                       ran),
      covered, shown_name(dir).c_str(), ran);
}
std::string empty_summary(const std::string& dir) {
  return format_message(
      translate("ondara16: el resumen de '%s' no cuenta ninguna ejecuci\xF3n terminada"),
      shown_name(dir).c_str());
}
std::string cannot_keep_copy(const fs::path& path, const std::string& reason) {
  return format_message(
      translate("ondara16 sweep: no se puede escribir la copia de la configuraci\xF3n '%s': %s"),
      shown_name(path).c_str(), reason.c_str());
}
constexpr const char* kRunStderrHeading = message_id("  sus mensajes:");

constexpr const char* kCheckpointTemporary = ".ondara16-checkpoint.tmp";

// Seconds of the monotonic clock, for wall times and the estimate.
double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What the sweep does with one run.
enum class RunAction { keep, fresh, resume };

struct PlannedRun {
  size_t configuration = 0;  // index in the settings
  uint32_t seed = 0;
  std::string folder;
  std::string config_path;
  RunAction action = RunAction::fresh;
  RunStatus kept_status = RunStatus::unfinished;  // of a kept run
  RunMarker marker;                               // the marker to write for the run
  int threads = 1;                                // --threads of its next start
};

// Reads a run's log, folds resumed stretches into the run and writes the
// folded log back (through a temporary file renamed over it) when that
// changed it, or when a kill cut its last line. A missing log is an empty
// one. False with problem when the log cannot be read (a folder, a device,
// a named pipe: see read_input_file), is damaged or cannot be rewritten.
bool tidy_run_log(const std::string& folder, RunOutcomeRecord& outcome, LogProblem& problem) {
  const fs::path path = fs::path(folder) / kRunLogName;
  std::string bytes;
  std::error_code exists_error;
  if (fs::exists(fs::symlink_status(path, exists_error))) {
    const std::string unread = read_input_file(path.c_str(), false, kMaxInputFileBytes, bytes);
    if (!unread.empty()) {
      problem = {0, format_message(translate("no se puede leer: %s"), unread.c_str())};
      return false;
    }
  }
  RunLogContents log;
  if (!read_run_log(bytes, log, problem)) return false;
  outcome = run_outcome_of(log.run);
  if (log.run.size() == log.lines.size() && log.cut_line == 0) return true;
  std::string reason;
  if (!replace_file(path.string(), log_bytes_of(bytes, log.run), reason)) {
    problem = {0, format_message(translate("no se puede reescribir: %s"), reason.c_str())};
    return false;
  }
  return true;
}

// Removes a completed run's checkpoint and any temporary file of one; a
// file already gone is no error.
void remove_checkpoint(const std::string& folder) {
  std::error_code ignored;
  fs::remove(fs::path(folder) / kRunCheckpointName, ignored);
  fs::remove(fs::path(folder) / kCheckpointTemporary, ignored);
}

// Whether a folder without a marker holds nothing but files under the
// sweep's own prefix: what a sweep killed while it wrote the first marker
// (its temporary file) leaves. Those are removed; any other file, or a
// folder that cannot be listed, makes it false.
bool only_sweep_leftovers(const std::string& folder) {
  std::error_code error;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kRunReservedPrefix, 0) != 0) return false;
    // The lock file stays: another sweep may have it open, waiting for it.
    if (name != kRunLockName) leftovers.push_back(it->path());
  }
  if (error) return false;
  for (const fs::path& leftover : leftovers) fs::remove(leftover, error);
  return true;
}

// Decides what to do with the run of one seed of one configuration from what
// its folder holds. An absent or empty folder (or one with only what a
// kill left of a first marker) is a fresh run; a folder with
// this run's marker is kept when its log shows the run ended (complete, or
// stopped at the same budget), and continued from its checkpoint otherwise
// (from the start when there is none). Anything else is refused: "" or the
// message in refusal.
bool plan_run(const SweepSettings& settings, const SweepConfiguration& configuration, uint32_t seed,
              PlannedRun& run, std::string& refusal) {
  run.seed = seed;
  run.folder = run_folder_path(settings.out_dir, configuration.name, seed);
  run.config_path = configuration.path;
  run.marker.fingerprint = configuration.fingerprint;
  run.marker.seed = seed;
  run.marker.has_max_steps = settings.has_max_steps;
  run.marker.max_steps = settings.max_steps;
  run.marker.has_max_seconds = settings.has_max_seconds;
  run.marker.max_seconds = settings.max_seconds;
  std::error_code error;
  const fs::file_status status = fs::symlink_status(run.folder, error);
  if (!fs::exists(status)) {
    run.action = RunAction::fresh;
    return true;
  }
  if (!fs::is_directory(status)) {
    refusal = not_a_folder(run.folder);
    return false;
  }
  RunMarker found;
  std::string marker_problem;
  switch (read_run_marker(run.folder, found, &marker_problem)) {
    case MarkerRead::missing:
      if (only_sweep_leftovers(run.folder)) {
        run.action = RunAction::fresh;
        return true;
      }
      refusal = foreign_files(run.folder);
      return false;
    case MarkerRead::damaged:
      refusal = damaged_marker(run.folder, marker_problem);
      return false;
    case MarkerRead::unreadable:
      refusal = unreadable_marker(run.folder, marker_problem);
      return false;
    case MarkerRead::ok:
      break;
  }
  if (found.fingerprint != configuration.fingerprint) {
    refusal = other_configuration(run.folder, found.fingerprint, configuration.fingerprint);
    return false;
  }
  if (found.seed != seed) {
    refusal = other_seed(run.folder, found.seed);
    return false;
  }
  RunOutcomeRecord outcome;
  LogProblem problem;
  if (!tidy_run_log(run.folder, outcome, problem)) {
    refusal = damaged_log(run.folder, problem);
    return false;
  }
  // A run that went past the budget asked now (it completed, or was stopped,
  // beyond it) would be summarized as if the budget had let it: the
  // statistics of that budget would be wrong.
  if (run.marker.has_max_steps && outcome.steps > run.marker.max_steps) {
    refusal = beyond_budget(run.folder, outcome.steps, run.marker.max_steps);
    return false;
  }
  run.marker.wall_seconds = found.wall_seconds;
  const bool ended = outcome.status == RunStatus::complete ||
                     (outcome.status == RunStatus::stopped && same_budget(found, run.marker));
  if (ended) {
    run.action = RunAction::keep;
    run.kept_status = outcome.status;
    run.marker = found;
    run.marker.state =
        outcome.status == RunStatus::complete ? RunState::complete : RunState::stopped;
    return true;
  }
  // A checkpoint is continued only from a log that ends with the run's own
  // stop: a log without it was cut by a kill or by a failed write (a full
  // disk, a file-size limit), which ends a log while the search goes on and
  // writes later checkpoints, or the results file of a completed search. A
  // continued run would then lack the champions between the log's end and
  // the checkpoint; started over, it writes them all again.
  const bool continuable =
      outcome.has_final_event && fs::exists(fs::path(run.folder) / kRunCheckpointName, error);
  run.action = continuable ? RunAction::resume : RunAction::fresh;
  if (!continuable) run.marker.wall_seconds = 0.0;
  return true;
}

}  // namespace

int processor_share(size_t jobs, size_t left, size_t position) {
  if (left == 0 || left >= jobs) return 1;
  const size_t share = jobs / left + (position < jobs % left ? 1 : 0);
  return share > static_cast<size_t>(kMaxThreads) ? kMaxThreads : static_cast<int>(share);
}

// Writes text as folder/configuration.ini unless the file holds it
// already: a new file of its own is linked to the name only while the name
// is free, so that sweeps that run at once (the tasks of an array) never
// replace each other's copy of the same configuration, which would move
// its stamp; a copy that differs is replaced. False with the reason.
static bool keep_configuration_copy(const fs::path& folder, const std::string& text,
                                    std::string& problem) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    problem = file_error_reason(error.value(), FileAccess::create);
    return false;
  }
  const fs::path path = folder / kConfigurationCopyName;
  std::string held;
  if (read_input_file(path.c_str(), false, kMaxInputFileBytes, held).empty() && held == text) {
    return true;
  }
  if (create_file(path.string(), text, problem)) return true;
  held.clear();
  if (errno == EEXIST && read_input_file(path.c_str(), false, kMaxInputFileBytes, held).empty() &&
      held == text) {
    return true;
  }
  return replace_file(path.string(), text, problem);
}

size_t jobs_within_file_limit(uint64_t limit) {
  if (limit <= kSweepFilesBesides) return 0;
  return static_cast<size_t>((limit - kSweepFilesBesides) / kSweepFilesPerRun);
}

FileStamp file_stamp(const std::string& path) {
  FileStamp stamp;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return stamp;
  stamp.known = true;
  stamp.inode = static_cast<uint64_t>(info.st_ino);
  stamp.size = static_cast<uint64_t>(info.st_size);
  stamp.changed_ns = static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  return stamp;
}

namespace {

// The values of the start line that begins the log in folder; false when
// there is no such line (no log yet, or one that begins otherwise).
bool start_values_of(const std::string& folder, ConfigurationValues& values) {
  const int fd = open((fs::path(folder) / kRunLogName).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  std::string line;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // A start line is well below this; a log that begins with a longer line
    // begins with no start line.
    char buffer[16384];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) line.assign(buffer, static_cast<size_t>(got));
  }
  close(fd);
  const size_t end = line.find('\n');
  if (end == std::string::npos) return false;
  std::vector<JsonField> fields;
  if (!read_flat_json_object(std::string_view(line).substr(0, end), fields)) return false;
  const JsonField* event = json_field_named(fields, "event");
  std::string missing;
  return event != nullptr && event->is_string && event->value == "start" &&
         configuration_values_of(fields, values, missing);
}

// Whether the runs already under the configuration's name in out_dir (any
// seed) ran its values: runs of another configuration are never added to,
// since the summary of the name would mix them. A run is judged by its
// log's start line, or by its marker's fingerprint where it has no start
// line yet. False with the refusal, naming a run of another configuration
// and the keys that differ with both values.
bool runs_agree_with(const std::string& out_dir, const SweepConfiguration& configuration,
                     std::string& refusal) {
  const fs::path name_dir = fs::path(out_dir) / configuration.name;
  std::error_code error;
  std::vector<std::string> folders;
  for (fs::directory_iterator it(name_dir, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("seed-", 0) == 0) folders.push_back(it->path().string());
  }
  std::sort(folders.begin(), folders.end());
  for (const std::string& folder : folders) {
    ConfigurationValues values;
    if (start_values_of(folder, values)) {
      const std::string differences = configuration_differences(values, configuration.values);
      if (differences.empty()) continue;
      refusal = mixed_name(name_dir.string(), folder, configuration.given_path, differences);
      return false;
    }
    RunMarker marker;
    if (read_run_marker(folder, marker) == MarkerRead::ok &&
        marker.fingerprint != configuration.fingerprint) {
      refusal = other_configuration(folder, marker.fingerprint, configuration.fingerprint);
      return false;
    }
  }
  return true;
}

// plan_run under the folder's lock, so that no other sweep changes the
// folder meanwhile; a run that is kept gets its marker's state (which a kill
// may have left unsaid) and loses a completed run's checkpoint. A folder
// another sweep holds is refused.
bool plan_locked(const SweepSettings& settings, size_t configuration, uint32_t seed,
                 PlannedRun& run, std::string& refusal) {
  const std::string folder =
      run_folder_path(settings.out_dir, settings.configurations[configuration].name, seed);
  std::error_code error;
  // A folder of other files is judged without a lock (none is made there):
  // the plan refuses it, and nothing is written into it. A lock that cannot
  // be taken is said as what it is, and the folder is not judged unlocked.
  FolderLock result = FolderLock::foreign;
  std::string reason;
  const int lock = fs::is_directory(fs::symlink_status(folder, error))
                       ? lock_run_folder(folder, result, reason)
                       : -1;
  if (result == FolderLock::busy) {
    refusal = in_use(folder);
    return false;
  }
  if (result == FolderLock::failed) {
    refusal = unlockable(folder, reason);
    return false;
  }
  const bool planned =
      plan_run(settings, settings.configurations[configuration], seed, run, refusal);
  run.configuration = configuration;
  if (planned && run.action == RunAction::keep) {
    std::string ignored;
    write_run_marker(run.folder, run.marker, ignored);
    if (run.kept_status == RunStatus::complete) remove_checkpoint(run.folder);
  }
  unlock_run_folder(lock);
  return planned;
}

// The command line of one run, relative to its folder.
std::vector<std::string> run_arguments(const SweepSettings& settings, const PlannedRun& run) {
  std::vector<std::string> args = {settings.program,
                                   "--config",
                                   run.config_path,
                                   "--seed",
                                   std::to_string(run.seed),
                                   "--log",
                                   kRunLogName,
                                   "--checkpoint",
                                   kRunCheckpointName,
                                   "--threads",
                                   std::to_string(run.threads)};
  if (run.action == RunAction::resume) {
    args.push_back("--resume");
    args.push_back(kRunCheckpointName);
  }
  if (settings.has_max_steps) {
    args.push_back("--max-steps");
    args.push_back(std::to_string(settings.max_steps));
  }
  if (settings.has_max_seconds) {
    args.push_back("--max-seconds");
    args.push_back(settings.max_seconds_text);
  }
  return args;
}

// A run being executed.
struct ActiveRun {
  pid_t pid = -1;
  int lock = -1;  // on the run's folder, held while it runs
  size_t index = 0;
  double started = 0.0;
  std::FILE* messages = nullptr;  // the run's standard error
  int threads = 1;                // it runs on
  bool regrowing = false;         // stopped by the sweep to go on with more threads
  ino_t checkpoint_before = 0;    // the checkpoint's file when it started, 0 for none
};

// The file number of the checkpoint in folder, 0 when there is none.
ino_t checkpoint_file_number(const std::string& folder) {
  struct stat info;
  const std::string path = (fs::path(folder) / kRunCheckpointName).string();
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Whether the run has written a checkpoint since it started. A run takes the
// stop signals as requests to stop at a step boundary only from a point of
// its start-up before its first checkpoint, which replaces the file (a new
// file takes the name, so the number changes); a signal before that point
// would end it at once, with nothing saved.
bool takes_stop_requests(const ActiveRun& run, const std::string& folder) {
  const ino_t now = checkpoint_file_number(folder);
  return now != 0 && now != run.checkpoint_before;
}

// Starts the program in the run's folder as a process group of its own (so
// that a Ctrl-C reaches the runs only through the sweep, once), with standard
// output discarded and standard error in an unnamed temporary file; on Linux
// it is sent SIGTERM should the sweep die first, and it inherits the lock on
// its folder (active.lock). mask: the signal mask to restore in the child.
// False with the reason when nothing was started.
bool start_run(const SweepSettings& settings, const PlannedRun& run, const sigset_t& mask,
               ActiveRun& active, std::string& reason) {
  std::vector<std::string> args = run_arguments(settings, run);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::FILE* messages = std::tmpfile();
  if (messages == nullptr) {
    reason = no_temporary_file(errno);
    return false;
  }
  const int messages_fd = fileno(messages);
  fcntl(messages_fd, F_SETFD, FD_CLOEXEC);
  const ino_t checkpoint_before = checkpoint_file_number(run.folder);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    reason = fork_failed(errno);
    std::fclose(messages);
    return false;
  }
  if (pid == 0) {
    // The child: only async-signal-safe calls until exec.
    setpgid(0, 0);
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(126);
#endif
    struct sigaction default_action;
    std::memset(&default_action, 0, sizeof default_action);
    default_action.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &default_action, nullptr);
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    // The run keeps the lock on its folder open: should the sweep die, the
    // folder stays locked until the run has stopped too.
    if (active.lock >= 0) fcntl(active.lock, F_SETFD, 0);
    if (chdir(run.folder.c_str()) != 0) _exit(126);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd < 0 || dup2(null_fd, 1) < 0 || dup2(messages_fd, 2) < 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  setpgid(pid, pid);
  active.checkpoint_before = checkpoint_before;
  active.pid = pid;
  active.threads = run.threads;
  active.started = now_seconds();
  active.messages = messages;
  return true;
}

// Copies what a run wrote on standard error to err, each line indented.
void copy_run_messages(std::FILE* messages, std::FILE* err) {
  std::rewind(messages);
  char line[1024];
  bool heading = false;
  while (std::fgets(line, sizeof line, messages) != nullptr) {
    if (!heading) {
      std::fprintf(err, "%s\n", translate(kRunStderrHeading));
      heading = true;
    }
    std::fprintf(err, "    %s", line);
    const size_t length = std::strlen(line);
    if (length == 0 || line[length - 1] != '\n') std::fputc('\n', err);
  }
}

// Sorts a run that ended into the counts and records it in its marker: a
// completion (exit code 1 and the log's last line "complete") loses its
// checkpoint; a stop at the budget (exit code 3 and "stopped") keeps it for
// a longer budget later; a stop by a signal (129, 130, 143) stays unfinished;
// anything else is a failure, reported with what the run wrote.
void finish_run(PlannedRun& run, const ActiveRun& active, int status, SweepCounts& counts,
                std::FILE* err) {
  run.marker.wall_seconds += now_seconds() - active.started;
  RunOutcomeRecord outcome;
  LogProblem problem;
  const bool log_ok = tidy_run_log(run.folder, outcome, problem);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::string marker_problem;
  if (code == 1 && log_ok && outcome.status == RunStatus::complete) {
    run.marker.state = RunState::complete;
    if (write_run_marker(run.folder, run.marker, marker_problem)) {
      remove_checkpoint(run.folder);
      ++counts.complete;
      return;
    }
  } else if (code == 3 && log_ok && outcome.status == RunStatus::stopped) {
    run.marker.state = RunState::stopped;
    if (write_run_marker(run.folder, run.marker, marker_problem)) {
      ++counts.stopped;
      return;
    }
  } else if ((code == 129 || code == 130 || code == 143) && log_ok) {
    write_run_marker(run.folder, run.marker, marker_problem);
    ++counts.interrupted;
    if (counts.interrupted_code == 0) counts.interrupted_code = code;
    return;
  }
  ++counts.failed;
  if (!marker_problem.empty()) {
    std::fprintf(err, "%s\n", folder_failure(run.folder, marker_problem).c_str());
  } else if (!log_ok) {
    std::fprintf(err, "%s\n", damaged_log(run.folder, problem).c_str());
  } else if (code == 1 || code == 3) {
    std::fprintf(err, "%s\n", inconsistent_end(run.folder).c_str());
  } else {
    std::fprintf(err, "%s\n", run_failed_message(run.folder, status).c_str());
  }
  copy_run_messages(active.messages, err);
  write_run_marker(run.folder, run.marker, marker_problem);
}

// Records a run that the sweep stopped to give it more threads: its wall
// seconds so far go to its marker, which its next start (or, when the run
// ended meanwhile, the plan that keeps it) takes up.
void pause_run(PlannedRun& run, const ActiveRun& active) {
  run.marker.wall_seconds += now_seconds() - active.started;
  std::string ignored;
  write_run_marker(run.folder, run.marker, ignored);
}

// Gives the sweep's free processors to its last runs (see processor_share):
// a run whose share is at least twice the threads it runs on is stopped
// with SIGTERM, at its next step boundary with its checkpoint written, to
// start again from there on its share. Every run starts on one thread, even
// when its share is larger from the outset, because its log's first line
// names the threads it started on: the folder is then the same for every
// --jobs. Asking for twice the threads at
// least keeps the stops few: a run stops about log2(jobs) times at most.
// True when a run is owed more threads but cannot be stopped yet (it has not
// reached the point of its start-up where it takes stop requests).
bool share_processors(std::vector<ActiveRun>& active, std::vector<PlannedRun>& runs, size_t jobs) {
  bool owed = false;
  for (size_t i = 0; i < active.size(); ++i) {
    ActiveRun& run = active[i];
    const int share = processor_share(jobs, active.size(), i);
    if (run.regrowing || share < 2 * run.threads) continue;
    if (!takes_stop_requests(run, runs[run.index].folder)) {
      owed = true;
      continue;
    }
    if (kill(run.pid, SIGTERM) != 0) continue;
    run.regrowing = true;
    runs[run.index].threads = share;
  }
  return owed;
}

// Whether a configuration file whose stamp changed still holds the values
// the sweep read (a chmod or a touch changes the stamp, not the values).
bool same_values_now(const SweepSettings& settings, const SweepConfiguration& configuration) {
  uint64_t fingerprint = 0;
  return settings.fingerprint_now != nullptr &&
         settings.fingerprint_now(configuration, fingerprint) &&
         fingerprint == configuration.fingerprint;
}

enum class RunStart { started, kept, failed, busy };

// Starts one planned run: its folder created and locked, planned again under
// the lock (another sweep may have ended or started it since the plan), its
// marker written, the program started. A run found ended is kept; a failure
// is reported on err; a folder another sweep (or a run of its own) holds is
// busy, and nothing is said. The lock stays with the started run.
RunStart begin_run(const SweepSettings& settings, PlannedRun& run, const sigset_t& mask,
                   ActiveRun& active, std::FILE* err) {
  // A run reads its configuration when it starts: one edited since the
  // sweep took its fingerprint would run under a marker that is not its own.
  const SweepConfiguration& configuration = settings.configurations[run.configuration];
  if (file_stamp(configuration.path) != configuration.stamp &&
      !same_values_now(settings, configuration)) {
    std::fprintf(err, "%s\n", configuration_changed(configuration.path, run.folder).c_str());
    return RunStart::failed;
  }
  std::error_code error;
  std::string reason;
  fs::create_directories(run.folder, error);
  FolderLock result = FolderLock::failed;
  const int lock = error ? -1 : lock_run_folder(run.folder, result, reason);
  if (error) {
    reason = file_error_reason(error.value(), FileAccess::create);
  } else if (lock < 0 && result == FolderLock::busy) {
    return RunStart::busy;
  } else if (lock < 0 && result == FolderLock::foreign) {
    std::fprintf(err, "%s\n", foreign_files(run.folder).c_str());
    return RunStart::failed;
  } else if (lock < 0) {
    // Never started unlocked: said as the failure it is.
  } else {
    PlannedRun again;
    std::string refusal;
    if (!plan_run(settings, settings.configurations[run.configuration], run.seed, again, refusal)) {
      unlock_run_folder(lock);
      std::fprintf(err, "%s\n", refusal.c_str());
      return RunStart::failed;
    }
    again.configuration = run.configuration;
    again.threads = run.threads;
    run = again;
    if (run.action == RunAction::keep) {
      std::string ignored;
      write_run_marker(run.folder, run.marker, ignored);
      if (run.kept_status == RunStatus::complete) remove_checkpoint(run.folder);
      unlock_run_folder(lock);
      return RunStart::kept;
    }
    // A run started over leaves no checkpoint of the attempt before it.
    if (run.action == RunAction::fresh) remove_checkpoint(run.folder);
    run.marker.state = RunState::running;
    active.lock = lock;
    if (write_run_marker(run.folder, run.marker, reason) &&
        start_run(settings, run, mask, active, reason)) {
      return RunStart::started;
    }
    unlock_run_folder(lock);
    active.lock = -1;
  }
  std::fprintf(err, "%s\n", folder_failure(run.folder, reason).c_str());
  return RunStart::failed;
}

// Signals that the sweep takes while its runs execute, and a handler for
// SIGCHLD so that its default (discard) does not apply; both undone when
// the object goes. A stop signal ignored when the sweep starts (nohup, a
// script's background job) is not taken: it stays ignored, as it does in
// the runs, which inherit that.
class SweepSignals {
 public:
  SweepSignals() {
    sigemptyset(&taken_);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction current;
      if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_IGN) {
        sigaddset(&taken_, signal);
      }
    }
    sigaddset(&taken_, SIGCHLD);
    pthread_sigmask(SIG_BLOCK, &taken_, &previous_mask_);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    sigaction(SIGCHLD, &action, &previous_chld_);
  }
  ~SweepSignals() {
    sigaction(SIGCHLD, &previous_chld_, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
  }
  SweepSignals(const SweepSignals&) = delete;
  SweepSignals& operator=(const SweepSignals&) = delete;

  // Waits up to seconds for a signal; returns it, or 0 after the time.
  int wait(double seconds) {
    timespec timeout;
    timeout.tv_sec = static_cast<time_t>(seconds);
    timeout.tv_nsec = static_cast<long>((seconds - static_cast<double>(timeout.tv_sec)) * 1e9);
    const int signal = sigtimedwait(&taken_, nullptr, &timeout);
    return signal < 0 ? 0 : signal;
  }
  const sigset_t& previous_mask() const { return previous_mask_; }

 private:
  sigset_t taken_;
  sigset_t previous_mask_;
  struct sigaction previous_chld_;
};

}  // namespace

// Plans every run before anything starts, so that a refused folder stops
// the sweep before it has run anything; then keeps up to jobs runs going
// until all have ended or a signal stops them.
SweepResult run_sweep(const SweepSettings& given, std::FILE* out, std::FILE* err) {
  SweepSettings settings = given;
  std::error_code error;
  fs::create_directories(settings.out_dir, error);
  if (error || !fs::is_directory(settings.out_dir)) {
    // A link that leads nowhere makes the system say "File exists", which
    // names neither the link nor what is missing.
    std::error_code link_error;
    const LinkTarget target = follow_links(settings.out_dir);
    if (target.through_link && target.error == 0 &&
        !fs::exists(fs::symlink_status(target.name, link_error))) {
      std::fprintf(err, "%s\n", dangling_output(settings.out_dir, target.name).c_str());
    } else {
      std::fprintf(err, "%s\n",
                   cannot_create_output(settings.out_dir, error ? error.value() : ENOTDIR).c_str());
    }
    return SweepResult::output_unusable;
  }
  std::vector<PlannedRun> runs;
  std::vector<std::string> refusals;
  for (const SweepConfiguration& configuration : settings.configurations) {
    std::string refusal;
    if (!runs_agree_with(settings.out_dir, configuration, refusal)) refusals.push_back(refusal);
  }
  for (size_t configuration = 0; configuration < settings.configurations.size(); ++configuration) {
    for (uint32_t seed : settings.seeds) {
      PlannedRun run;
      std::string refusal;
      if (plan_locked(settings, configuration, seed, run, refusal)) {
        runs.push_back(run);
      } else {
        refusals.push_back(refusal);
      }
    }
  }
  if (!refusals.empty()) {
    for (const std::string& refusal : refusals) std::fprintf(err, "%s\n", refusal.c_str());
    std::fprintf(err, "%s\n", refused_closing(refusals.size()).c_str());
    return SweepResult::folder_refused;
  }
  // Each configuration folder keeps the configuration its runs use; a
  // variant's runs read it from there.
  for (SweepConfiguration& configuration : settings.configurations) {
    const fs::path folder = fs::path(settings.out_dir) / configuration.name;
    std::string problem;
    if (!keep_configuration_copy(folder, configuration.file_text, problem)) {
      std::fprintf(err, "%s\n", cannot_keep_copy(folder / kConfigurationCopyName, problem).c_str());
      return SweepResult::output_unusable;
    }
    if (configuration.runs_from_copy) configuration.stamp = file_stamp(configuration.path);
  }

  SweepCounts counts;
  counts.total = runs.size();
  std::vector<size_t> pending;
  for (size_t i = 0; i < runs.size(); ++i) {
    PlannedRun& run = runs[i];
    if (run.action != RunAction::keep) {
      pending.push_back(i);
      continue;
    }
    (run.kept_status == RunStatus::complete ? counts.complete : counts.stopped)++;
  }

  const double started = now_seconds();
  ProgressDisplay progress(settings.progress, settings.progress_terminal, err, started);
  SweepSignals signals;
  std::vector<ActiveRun> active;
  // Runs whose folder another sweep took after the plan (an overlapping
  // sweep got there first): tried again, in order, at every turn of the
  // loop until that sweep lets go; then kept as it ended them, or continued.
  std::vector<size_t> waiting;
  size_t next = 0;
  int stop_signal = 0;
  const size_t jobs = settings.jobs < 1 ? 1 : static_cast<size_t>(settings.jobs);
  // Begins runs[index]; false when its folder is busy.
  auto begin = [&](size_t index) {
    PlannedRun& run = runs[index];
    ActiveRun started_run;
    started_run.index = index;
    switch (begin_run(settings, run, signals.previous_mask(), started_run, err)) {
      case RunStart::started:
        active.push_back(started_run);
        break;
      case RunStart::kept:
        (run.kept_status == RunStatus::complete ? counts.complete : counts.stopped)++;
        break;
      case RunStart::failed:
        ++counts.failed;
        break;
      case RunStart::busy:
        return false;
    }
    return true;
  };
  for (;;) {
    for (size_t i = 0; stop_signal == 0 && active.size() < jobs && i < waiting.size();) {
      progress.before_message();
      if (begin(waiting[i])) {
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    while (stop_signal == 0 && active.size() < jobs && next < pending.size()) {
      const size_t index = pending[next];
      ++next;
      progress.before_message();
      if (!begin(index)) {
        std::fprintf(err, "%s\n", waiting_for(runs[index].folder).c_str());
        waiting.push_back(index);
      }
    }
    bool owed = false;
    if (stop_signal == 0 && !settings.has_max_seconds && next >= pending.size() &&
        waiting.empty()) {
      owed = share_processors(active, runs, jobs);
    }
    progress.show(counts, active.size(), now_seconds(), false);
    if (active.empty() && (stop_signal != 0 || (next >= pending.size() && waiting.empty()))) break;
    // A run owed more threads is looked at again soon: its start-up takes
    // a few milliseconds.
    const int signal = signals.wait(owed ? 0.002 : settings.progress_terminal ? 0.25 : 1.0);
    if (signal == SIGINT || signal == SIGTERM || signal == SIGHUP) {
      // A second signal is passed on as well: the runs then end at once.
      stop_signal = signal;
      for (const ActiveRun& run : active) kill(run.pid, signal);
    }
    for (size_t i = 0; i < active.size();) {
      int status = 0;
      const pid_t pid = waitpid(active[i].pid, &status, WNOHANG);
      if (pid != active[i].pid) {
        ++i;
        continue;
      }
      const size_t index = active[i].index;
      // A run stopped for more threads starts again from its checkpoint; the
      // plan of that start keeps it instead when it ended meanwhile. The
      // signal may also find it where it does not take it as a request (as
      // it ends, its search complete): killed by it, the run is planned
      // again all the same, from what its log shows.
      const bool regrow = active[i].regrowing && stop_signal == 0 &&
                          ((WIFEXITED(status) && WEXITSTATUS(status) == 143) ||
                           (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM));
      if (regrow) {
        pause_run(runs[index], active[i]);
      } else {
        progress.before_message();
        finish_run(runs[index], active[i], status, counts, err);
        ++counts.finished_here;
      }
      std::fclose(active[i].messages);
      unlock_run_folder(active[i].lock);
      active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
      if (regrow && !begin(index)) waiting.push_back(index);
    }
  }
  progress.show(counts, 0, now_seconds(), true);
  progress.finish();
  if (stop_signal != 0) {
    std::fprintf(err, "%s\n", interrupted_message(counts.total - counts.done()).c_str());
    if (stop_signal == SIGHUP) return SweepResult::hung_up;
    return stop_signal == SIGINT ? SweepResult::interrupted : SweepResult::terminated;
  }
  // Runs stopped by a signal sent to them alone (not through the sweep):
  // unfinished, so the sweep is not done; the same command continues them.
  if (counts.interrupted > 0) {
    std::fprintf(err, "%s\n", runs_stopped_alone(counts.interrupted).c_str());
  }
  bool summary_incomplete = false;
  if (settings.write_summary) {
    const SummarizeResult summarized =
        summarize_folder(settings.out_dir, out, err, {}, counts.total);
    switch (summarized) {
      case SummarizeResult::ok:
        break;
      case SummarizeResult::incomplete:
      case SummarizeResult::no_runs:
        summary_incomplete = true;
        break;
      case SummarizeResult::damaged:
        return SweepResult::summary_damaged;
      case SummarizeResult::unwritten:
        return SweepResult::summary_unwritten;
    }
    // A sweep of several configurations asked a question: the comparison
    // with the baseline answers it.
    if (settings.configurations.size() > 1 && summarized != SummarizeResult::no_runs) {
      std::fputc('\n', out);
      switch (compare_folder(settings.out_dir, "", kDefaultAlpha, out, err)) {
        case CompareResult::ok:
        case CompareResult::no_runs:
        case CompareResult::one_configuration:
        case CompareResult::no_baseline:
          break;
        case CompareResult::damaged:
          return SweepResult::summary_damaged;
        case CompareResult::unwritten:
          return SweepResult::summary_unwritten;
      }
    }
  }
  if (counts.failed > 0) return SweepResult::run_failed;
  if (counts.interrupted_code == 129) return SweepResult::hung_up;
  if (counts.interrupted_code == 130) return SweepResult::interrupted;
  if (counts.interrupted_code == 143) return SweepResult::terminated;
  if (counts.stopped > 0 || summary_incomplete) return SweepResult::some_stopped;
  return SweepResult::all_complete;
}

SummarizeResult summarize_folder(const std::string& dir, std::FILE* out, std::FILE* err,
                                 const AnytimeSettings& anytime, size_t runs_of_command) {
  std::vector<SummaryRow> rows;
  std::vector<std::string> unfinished;
  std::vector<std::string> notes;
  std::string problem;
  const CollectResult collected = collect_summary_rows(dir, rows, unfinished, notes, problem);
  for (const std::string& note : notes) std::fputs(note.c_str(), err);
  switch (collected) {
    case CollectResult::ok:
      break;
    case CollectResult::no_runs:
      std::fprintf(err, "%s\n", no_runs_message(dir).c_str());
      return SummarizeResult::no_runs;
    case CollectResult::damaged:
      std::fprintf(err, "ondara16: %s\n", problem.c_str());
      return SummarizeResult::damaged;
  }
  if (!unfinished.empty()) {
    std::fprintf(err, "%s\n", unfinished_left_out(unfinished.size()).c_str());
    for (const std::string& folder : unfinished)
      std::fprintf(err, "  %s\n", shown_name(folder).c_str());
  }
  const std::vector<ConfigurationSummary> configurations = summarize_configurations(rows);
  if (!write_summary_files(dir, rows, configurations, problem) ||
      !write_anytime_files(dir, rows, anytime, problem)) {
    std::fprintf(err, "ondara16: %s\n", problem.c_str());
    return SummarizeResult::unwritten;
  }
  print_summary_table(out, configurations);
  const size_t covered = rows.size() + unfinished.size();
  if (runs_of_command > 0 && covered > runs_of_command) {
    std::fprintf(out, "%s\n", covers_more(covered, dir, runs_of_command).c_str());
  }
  std::fflush(out);
  // A summary that leaves a run out is not the summary of the folder, and
  // one of no run at all summarizes nothing.
  if (rows.empty()) std::fprintf(err, "%s\n", empty_summary(dir).c_str());
  return unfinished.empty() && !rows.empty() ? SummarizeResult::ok : SummarizeResult::incomplete;
}

}  // namespace ondara
