#include "driver/run_control.h"

#include <cerrno>
#include <chrono>

#include "driver/exit_codes.h"
#include "message/message.h"
#include "search/target_table.h"

namespace ondara {

double SteadyClock::seconds() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration<double>(now).count();
}

RunControl::RunControl(const RunControlSettings& settings, MonotonicClock& clock, double started,
                       std::FILE* err)
    : settings_(settings),
      clock_(clock),
      started_(started),
      err_(err),
      progress_(err, settings.progress_terminal) {
  checkpointing_ = !settings_.checkpoint_path.empty();
  timed_ = settings_.has_max_seconds || settings_.progress || checkpointing_;
  if (checkpointing_) {
    file_ = std::make_unique<AtomicFile>(settings_.checkpoint_path);
    image_ = std::make_unique<CheckpointImage>();
    bytes_ = std::make_unique<uint8_t[]>(kCheckpointMaxBytes);
  }
}

// The lock is taken on the name written, where the checkpoint's links lead.
// A name that cannot be opened at all is not refused here: the write that
// follows fails with the reason (a missing folder, say), or succeeds without
// a lock where the system gives none. A missing name is made by the first
// write, locked; when another run made it meanwhile, the lock is tried
// again, which then finds that run.
bool RunControl::begin(const SearchState& state, const RandomSource& random) {
  first_step_ = state.step;
  last_reading_ = clock_.seconds() - started_;
  if (!checkpointing_) return true;
  fingerprint_ = configuration_fingerprint(state.params);
  char reason[300];
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    const LockResult lock = lock_.held()
                                ? LockResult::locked
                                : lock_.acquire(file_->target().c_str(), reason, sizeof reason);
    if (lock == LockResult::in_use || lock == LockResult::not_regular) {
      locked_out_ = lock == LockResult::in_use;
      std::fprintf(err_, translate("ondara16: no se puede escribir el punto de control '%s': %s\n"),
                   file_->path().c_str(), reason);
      std::fflush(err_);
      return false;
    }
    name_taken_ = false;
    if (write_checkpoint(state, random, last_reading_)) {
      // The lock is held now: what runs killed while they wrote this
      // checkpoint left beside it can go.
      file_->remove_stale_temporaries();
      return true;
    }
    if (!name_taken_) return false;
  }
  locked_out_ = true;
  std::fprintf(err_, translate("ondara16: no se puede escribir el punto de control '%s': %s\n"),
               file_->path().c_str(), translate(kInUseByAnotherRun));
  std::fflush(err_);
  return false;
}

// A reading due by the countdown adapts the countdown: the number of
// boundaries doubles while readings come less than 5 ms apart and halves while they come
// more than 20 ms apart, within 1 to 65536. A reading caused by a new
// champion leaves the countdown alone.
StopReason RunControl::tick(const SearchState& state, const RandomSource& random) {
  const double now = clock_.seconds() - started_;
  if (countdown_ == 0) {
    const double spacing = now - last_reading_;
    if (spacing < kReadingSpacingLow && interval_ < kMaxBoundariesPerReading) {
      interval_ *= 2;
    } else if (spacing > kReadingSpacingHigh && interval_ > 1) {
      interval_ /= 2;
    }
    countdown_ = interval_;
    last_reading_ = now;
  }
  if (settings_.has_max_seconds && now >= settings_.max_seconds) return StopReason::max_seconds;
  if (settings_.progress) {
    note_clock_waits(now);
    progress_.update(now, state.step, state.step - first_step_, state.best,
                     state.params.fMaximoError);
  }
  if (checkpointing_) {
    const double since = now - last_write_;
    if ((pending_ && since >= settings_.checkpoint_interval) ||
        since >= kQuietCheckpointIntervals * settings_.checkpoint_interval) {
      write_checkpoint(state, random, now);
    }
  }
  return StopReason::none;
}

// A failure is reported once, and again only after a later write succeeded
// (or always, for the last write of a stopped run, whose state is then
// lost); the next attempt waits for the interval like a success.
bool RunControl::write_checkpoint(const SearchState& state, const RandomSource& random, double now,
                                  bool always_report) {
  capture_checkpoint(state, random, settings_.seeded, settings_.seed, *image_);
  const size_t size = encode_checkpoint(*image_, fingerprint_, bytes_.get());
  char reason[512];
  const bool claiming = !lock_.held() && lock_.claimable();
  const bool written = file_->replace(bytes_.get(), size, reason, sizeof reason, &lock_);
  if (!written && claiming && errno == EEXIST) {
    name_taken_ = true;  // begin tries the lock again
    return false;
  }
  last_write_ = now;
  if (written) {
    pending_ = false;
    last_write_failed_ = false;
  } else if (!last_write_failed_ || always_report) {
    progress_.clear_for_message();
    std::fprintf(err_, translate("ondara16: no se puede escribir el punto de control '%s': %s\n"),
                 file_->path().c_str(), reason);
    std::fflush(err_);
    last_write_failed_ = true;
  }
  return written;
}

// Says once, on the line above the progress line, that the run waits for
// the clock: seeded by the calendar second, a run replaces at most one
// champion a second, so early on, when nearly every step finds one, the
// wait is most of the time. Nothing before kClockWaitNoticeAfter seconds,
// for a seeded run, or while the waits take less than
// kClockWaitNoticeShare of the time since start-up.
void RunControl::note_clock_waits(double now) {
  if (clock_wait_noted_ || settings_.seeds == nullptr || now < kClockWaitNoticeAfter) return;
  if (settings_.seeds->seconds_waited() < kClockWaitNoticeShare * now) return;
  clock_wait_noted_ = true;
  progress_.clear_for_message();
  std::fputs(translate("ondara16: sin --seed, cada campe\xF3n nuevo espera al segundo siguiente "
                       "del reloj (uno por segundo como mucho); con --seed N la b\xFAsqueda no "
                       "espera\n"),
             err_);
  std::fflush(err_);
}

// How each stop is named: in the log's "stopped" line (the bound's option
// without its dashes, or the signal) and in the summary (the option as
// typed, or the signal).
struct StopNames {
  const char* in_log;
  const char* in_summary;
};

static StopNames stop_names(StopReason reason) {
  switch (reason) {
    case StopReason::max_seconds:
      return {"max-seconds", "--max-seconds"};
    case StopReason::interrupt:
      return {"SIGINT", "SIGINT"};
    case StopReason::terminate:
      return {"SIGTERM", "SIGTERM"};
    case StopReason::hangup:
      return {"SIGHUP", "SIGHUP"};
    default:
      return {"max-steps", "--max-steps"};
  }
}

// The cause and step, how many phases are solved, then phase, error (as
// %.9g prints it, enough for the single-precision value) and instruction
// count of each of slots 0 to 8.
void RunControl::print_summary(StopReason reason, const SearchState& state) const {
  int solved = 0;
  for (int k = 0; k < kPhaseCount; ++k) {
    const BestSlot& slot = state.best.slots[k];
    if (slot.phase != -1 && slot.error <= state.params.fMaximoError) ++solved;
  }
  std::fprintf(err_,
               translate("ondara16: detenida por %s tras el paso %llu; %d de 9 fases "
                         "resueltas\n"),
               stop_names(reason).in_summary, static_cast<unsigned long long>(state.step), solved);
  for (int k = 0; k < kPhaseCount; ++k) {
    const BestSlot& slot = state.best.slots[k];
    if (slot.phase == -1) {
      std::fprintf(err_, translate("  fase %d: sin campe\xF3n\n"), k);
    } else {
      std::fprintf(err_,
                   translate_plural("  fase %d: error %.9g, %u instrucci\xF3n\n",
                                    "  fase %d: error %.9g, %u instrucciones\n", slot.count),
                   k, static_cast<double>(slot.error), slot.count);
    }
  }
}

int RunControl::stop(StopReason reason, const SearchState& state, const RandomSource& random,
                     RunLog& log) {
  // The --max-steps event keeps its plain form; the newer reasons are named.
  if (reason == StopReason::max_steps) {
    log.stopped(state.step);
  } else {
    log.stopped(state.step, stop_names(reason).in_log);
  }
  const double now = clock_.seconds() - started_;
  bool saved = true;
  if (checkpointing_) saved = write_checkpoint(state, random, now, true);
  if (settings_.progress) {
    note_clock_waits(now);
    progress_.finish(now, state.step, state.step - first_step_, state.best,
                     state.params.fMaximoError);
  }
  print_summary(reason, state);
  if (checkpointing_ && saved) {
    std::fprintf(err_, translate("ondara16: punto de control del paso %llu escrito en '%s'\n"),
                 static_cast<unsigned long long>(state.step), file_->path().c_str());
  }
  std::fflush(err_);
  if (reason == StopReason::interrupt) return kExitInterrupted;
  if (reason == StopReason::terminate) return kExitTerminated;
  if (reason == StopReason::hangup) return kExitHungUp;
  return saved ? kExitStopped : kExitCheckpointLost;
}

void RunControl::complete(const SearchState& state) {
  if (!settings_.progress) return;
  progress_.finish(clock_.seconds() - started_, state.step, state.step - first_step_, state.best,
                   state.params.fMaximoError);
}

}  // namespace ondara
