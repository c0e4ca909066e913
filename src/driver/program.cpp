#include "driver/program.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "checkpoint/checkpoint.h"
#include "config/config_check.h"
#include "config/config_reader.h"
#include "driver/run_control.h"
#include "driver/shared_files.h"
#include "driver/standard_output.h"
#include "driver/stop_signal.h"
#include "files/file_error.h"
#include "message/message.h"
#include "random/clock.h"
#include "random/seeding.h"
#include "report/c_source_emitter.h"
#include "report/champion_records.h"
#include "report/results_file.h"
#include "report/run_log.h"
#include "search/best_table.h"
#include "search/call_budget.h"
#include "search/derivation.h"
#include "search/search_runner.h"
#include "search/search_start.h"
#include "search/target_table.h"

namespace ondara {

void print_banner(std::FILE* out) {
  std::fputs("Quorvane\n\n", out);
  std::fputs("Ondara 16. Talvenor\n\n", out);
  std::fputs("Ondara16 developers\n", out);
  std::fputs("Version " ONDARA16_VERSION ", " ONDARA16_RELEASE_DATE "\n", out);
  std::fputs("Contact: the project's issue tracker\n", out);
  std::fputs("Documentation: README.md beside the program's sources\n", out);
}

// The settings of the step-boundary work, from the options and the seeding
// mode of the run (which a resumed run takes from its checkpoint).
static RunControlSettings control_settings(const Options& options, bool seeded, uint32_t seed,
                                           std::FILE* err) {
  RunControlSettings settings;
  settings.has_max_steps = options.has_max_steps;
  settings.max_steps = options.max_steps;
  settings.has_max_seconds = options.has_max_seconds;
  settings.max_seconds = options.max_seconds;
  settings.progress = options.progress;
  settings.progress_terminal = options.progress && isatty(fileno(err)) == 1;
  // A resumed run keeps its own checkpoint current unless told another file.
  settings.checkpoint_path =
      options.checkpoint_path.empty() ? options.resume_path : options.checkpoint_path;
  settings.checkpoint_interval = static_cast<double>(options.checkpoint_interval_ms) / 1000.0;
  settings.seeded = seeded;
  settings.seed = seed;
  return settings;
}

// Loads the checkpoint of --resume and checks it against the configuration
// and against --seed (which may repeat the checkpoint's seed, nothing else).
// False after a message on err.
static bool load_resume_point(const Options& options, const ParameterSet& params,
                              CheckpointImage& image, std::FILE* err) {
  auto buffer = std::make_unique<uint8_t[]>(kCheckpointMaxBytes + 1);
  char reason[2048];  // room for every key of another configuration
  const CheckpointStatus status =
      read_checkpoint_file(options.resume_path.c_str(), configuration_fingerprint(params),
                           buffer.get(), image, reason, sizeof reason, &params);
  if (status != CheckpointStatus::ok) {
    std::fprintf(err, translate("ondara16: no se puede continuar desde '%s': %s\n"),
                 options.resume_path.c_str(), reason);
    return false;
  }
  if (options.seeded && !image.seeded) {
    std::fprintf(err,
                 translate("ondara16: no se puede continuar desde '%s': contin\xFA"
                           "a una b\xFAsqueda "
                           "sembrada por el reloj, que --seed no puede cambiar\n"),
                 options.resume_path.c_str());
    return false;
  }
  if (options.seeded && image.seed != options.seed) {
    std::fprintf(err,
                 translate("ondara16: no se puede continuar desde '%s': contin\xFA"
                           "a la b\xFAsqueda de "
                           "--seed %u, no la de --seed %u\n"),
                 options.resume_path.c_str(), image.seed, options.seed);
    return false;
  }
  return true;
}

// Checks the configuration just read. On any problem prints every message on
// err, each after the configuration file's name, then a closing line, and
// returns false: nothing has been searched and the results file is untouched.
bool refuse_bad_configuration(const char* config, const ParameterSet& params,
                              const ConfigReadReport& report, std::FILE* err) {
  std::vector<std::string> problems;
  std::vector<std::string> warnings;
  if (check_configuration(params, report, problems, config, &warnings)) {
    for (const std::string& warning : warnings) {
      std::fprintf(err, translate("%s: aviso: %s\n"), config, warning.c_str());
    }
    std::fflush(err);
    return true;
  }
  for (const std::string& problem : problems) {
    std::fprintf(err, "%s: %s\n", config, problem.c_str());
  }
  std::fprintf(err,
               translate_plural("ondara16: la configuraci\xF3n tiene %zu problema; no se ha "
                                "buscado nada y el archivo de resultados no se ha tocado\n",
                                "ondara16: la configuraci\xF3n tiene %zu problemas; no se ha "
                                "buscado nada y el archivo de resultados no se ha tocado\n",
                                problems.size()),
               problems.size());
  std::fflush(err);
  return false;
}

// A run that otherwise ended well (completed, or stopped by a bound with its
// checkpoint written) ends with kExitLogFailed when a log write failed, so
// that a script knows the log is incomplete; every other code says more and
// stays.
static int with_log_state(int code, const RunLog& log) {
  if (log.ok()) return code;
  return code == kExitFinished || code == kExitStopped ? kExitLogFailed : code;
}

int run_search(const Options& options, SearchState& state, SeedSource& seeds, RandomSource& random,
               std::FILE* out, std::FILE* err) {
  SteadyClock steady;
  const double started = steady.seconds();
  // The stamp is taken first, before the configuration is read: in clock
  // mode it is the calendar second at start-up.
  stamp(state.organism.time_stamp, seeds);
  print_banner(out);
  std::fflush(out);
  const char* config = options.config_path.empty() ? kConfigFileName : options.config_path.c_str();
  ConfigReadReport report;
  // The default file keeps the reader's own message on standard output; a
  // file named by --config is named instead. Either way the reason follows
  // on standard error.
  const bool default_file = options.config_path.empty();
  const int read = read_configuration(config, state.params, default_file ? out : nullptr, &report);
  std::fflush(out);
  if (read == kConfigUnopenable) {
    std::fprintf(err,
                 translate("ondara16: no se puede abrir el archivo de configuraci\xF3n '%s': %s\n"),
                 config, configuration_open_reason(config, report.open_error).c_str());
    std::fflush(err);
    return kExitFinished;
  }
  if (read == kConfigTooLarge) {
    std::fprintf(
        err,
        translate("ondara16: el archivo de configuraci\xF3n '%s' tiene m\xE1s de %zu bytes; "
                  "no se ha buscado nada y el archivo de resultados no se ha tocado\n"),
        config, kMaxConfigurationBytes);
    return kExitFinished;
  }
  if (!refuse_bad_configuration(config, state.params, report, err)) return kExitFinished;
  if (!refuse_shared_files(options, config, state.params, err)) return kExitUsage;
  prepare_search(state);  // normalises sAmbiente, which the fingerprint hashes

  // A checkpoint is checked before anything is written, so that a refused
  // one leaves the log and the results file as they were.
  // It is locked first, so that no other run replaces it meanwhile or goes
  // on writing it afterwards; whatever else keeps it from being read is
  // reported by the reading.
  const bool resuming = !options.resume_path.empty();
  auto resume_point = std::make_unique<CheckpointImage>();
  FileLock resume_lock;
  if (resuming) {
    char reason[300];
    if (resume_lock.acquire(options.resume_path.c_str(), reason, sizeof reason) ==
        LockResult::in_use) {
      std::fprintf(err, translate("ondara16: no se puede continuar desde '%s': %s\n"),
                   options.resume_path.c_str(), reason);
      return kExitCheckpointLocked;
    }
    if (!load_resume_point(options, state.params, *resume_point, err)) {
      return kExitCheckpointRefused;
    }
    // A checkpoint is not written at completion, so one from before it can
    // be resumed after the search completed; the resumed run would recreate
    // the results file and lose the champions it holds.
    if (results_file_holds_records(state.params)) {
      std::fprintf(err,
                   translate("ondara16: no se puede continuar desde '%s': el archivo de resultados "
                             "'%s' ya tiene los campeones de una b\xFAsqueda completada y se "
                             "perder\xED"
                             "an; mu\xE9valo o c\xE1mbiele el nombre antes de "
                             "continuar\n"),
                   options.resume_path.c_str(), state.params.sArchResult);
      return kExitCheckpointRefused;
    }
  }

  // From here on a stop signal is only recorded and acted on at the first
  // step boundary, so that the log, the first checkpoint and the results
  // header are written whole (before, nothing has been written). A log that
  // is a named pipe waiting for its reader is not waited on past a signal:
  // its opening fails.
  std::unique_ptr<StopSignalScope> signals;
  if (options.trap_stop_signals) signals = std::make_unique<StopSignalScope>();
  RunLog log;
  const char* log_path = options.log_path.c_str();
  if (!options.log_path.empty() &&
      !(resuming ? log.open_for_append(log_path, err) : log.open(log_path, err))) {
    const int error_number = errno;
    std::fprintf(err, translate("ondara16: no se puede crear el archivo de registro '%s': %s\n"),
                 options.log_path.c_str(),
                 file_error_reason(error_number, FileAccess::create).c_str());
    // A signal ended the wait for a named pipe's reader: the run stops as
    // that signal stops it, before anything is written.
    if (const int signal = stop_signal_received()) return 128 + signal;
    return kExitUsage;
  }

  // A seeded checkpoint continues its seed sequence from the stored stamp.
  SequenceSeedSource resumed_sequence(resume_point->seed);
  SeedSource& active_seeds = resuming && resume_point->seeded ? resumed_sequence : seeds;
  if (resuming) {
    apply_checkpoint(*resume_point, state, random);
  } else {
    generate_first_organism(state, seeds, random);
  }
  const bool seeded = active_seeds.seeded();
  const uint32_t seed = resuming ? resume_point->seed : options.seed;
  RunControlSettings settings = control_settings(options, seeded, seed, err);
  settings.seeds = &active_seeds;
  RunControl control(settings, steady, started, err);
  // A log failure reported during the search clears the progress line
  // first; the hook goes before control does.
  struct LogHook {
    RunLog& log;
    ~LogHook() { log.set_before_message(nullptr, nullptr); }
  } log_hook{log};
  log.set_before_message([](void* c) { static_cast<RunControl*>(c)->clear_for_message(); },
                         &control);
  // The checkpoint written is the one read unless --checkpoint names another.
  const std::string& written =
      options.checkpoint_path.empty() ? options.resume_path : options.checkpoint_path;
  if (resume_lock.held() && same_file(identify_file(written), identify_file(options.resume_path))) {
    control.take_lock(resume_lock);
  }
  if (!control.begin(state, random)) {
    return control.locked_out() ? kExitCheckpointLocked : kExitUsage;
  }
  // A resumed run keeps a results file that holds its header alone. The
  // file stays open to the end: the records go to the file made here.
  ResultsFile results;
  if (!(resuming && reopen_results_holding_header(state.params, results)) &&
      !write_results_header(state.params, results)) {
    const int error_number = errno;
    std::fprintf(err, translate("ondara16: no se puede crear el archivo de resultados '%s': %s\n"),
                 state.params.sArchResult,
                 results_failure_reason(state.params.sArchResult, error_number).c_str());
    return kExitFinished;
  }
  log.started(ONDARA16_VERSION, seeded, seeded ? seed : state.organism.time_stamp, options.threads,
              state.params);
  if (resuming) log.resumed(state.step);

  char listing[kSourceBufferChars];
  // Each call runs steps until a replacement (always its last step) or its
  // budget of a few milliseconds' worth; between calls the state is exactly
  // that of as many single steps, so the boundary of a call is a step
  // boundary.
  SearchRunner search(options.threads);
  CallBudget budget;
  bool replaced = false;  // by the step just done
  for (;;) {
    const StopReason stop = control.at_step_boundary(state, random, replaced);
    if (stop != StopReason::none) {
      return with_log_state(control.stop(stop, state, random, log), log);
    }
    const uint64_t remaining =
        options.has_max_steps ? options.max_steps - state.step : CallBudget::kMaxStepsPerCall;
    const double before = steady.seconds();
    const StepBatch batch = search.run(state, random, active_seeds, budget.steps(remaining));
    budget.took(steady.seconds() - before, batch.steps);
    const StepOutcome& outcome = batch.last;
    replaced = outcome.replaced;
    if (outcome.replaced && log.is_open()) {
      emit_c_source(state.organism, listing);
      log.champion(state.step, outcome.slot, variation_name(outcome.variation), outcome.phase,
                   outcome.error, state.organism.count, listing);
    }
    if (outcome.complete) {
      control.complete(state);
      if (!results_file_still_named(results, state.params.sArchResult)) {
        std::fprintf(err,
                     translate("ondara16: no se pudo escribir el archivo de resultados '%s': ya no "
                               "es el archivo creado al empezar (se ha borrado, movido o "
                               "sustituido durante la b\xFAsqueda); no se ha escrito nada en "
                               "\xE9l ni en lo que ahora lleva su nombre\n"),
                     state.params.sArchResult);
        return kExitWriteFailed;
      }
      if (!write_champions(state, results)) {
        const int error_number = errno;
        std::fprintf(err,
                     translate("ondara16: no se pudo escribir el archivo de resultados '%s': %s\n"),
                     state.params.sArchResult,
                     results_failure_reason(state.params.sArchResult, error_number).c_str());
        return kExitWriteFailed;
      }
      log.complete(state.step);
      return with_log_state(kExitFinished, log);
    }
  }
}

int run_program(int argc, char** argv) {
  start_messages(message_catalog_folder());
  Options options;
  if (parse_options(argc, argv, options, stderr) != ParseResult::ok) return kExitUsage;
  // A help or version text that could not be written is no success.
  if (options.help) {
    print_usage(stdout);
    return standard_output_written("--help", stdout, stderr) ? kExitHelp : kExitWriteFailed;
  }
  if (options.version) {
    std::printf("ondara16 %s\n", ONDARA16_VERSION);
    return standard_output_written("--version", stdout, stderr) ? kExitHelp : kExitWriteFailed;
  }
  // A write past a file-size limit fails with EFBIG and is reported like any
  // failed write, instead of the signal ending the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  // With options, a log on a pipe whose reader went away is a failed log
  // write (reported, the search goes on); the plain program keeps the
  // system's handling of its signals.
  if (options.trap_stop_signals) std::signal(SIGPIPE, SIG_IGN);
  SystemClock clock;
  ClockSeedSource clock_seeds(clock);
  SequenceSeedSource sequence_seeds(options.seed);
  SeedSource& seeds = options.seeded ? static_cast<SeedSource&>(sequence_seeds) : clock_seeds;
  RandomSource random;
  auto state = std::make_unique<SearchState>();
  return run_search(options, *state, seeds, random, stdout, stderr);
}

}  // namespace ondara
