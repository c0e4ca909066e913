// What a long run does between two search steps: stop on a signal or a
// bound, redraw the progress line, and keep the checkpoint up to date. The
// search loop calls at_step_boundary once per call of the search (each call
// ends at a step boundary: after a replacement, or after its budget of a few
// milliseconds' worth of steps); its common path is a few loads and one
// decrement, and the clock is read only every few milliseconds' worth of
// boundaries.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "checkpoint/checkpoint.h"
#include "driver/progress.h"
#include "driver/stop_signal.h"
#include "random/random_source.h"
#include "random/seed_source.h"
#include "report/run_log.h"
#include "search/search_state.h"

namespace ondara {

// Why a run stops before completion.
enum class StopReason : uint8_t { none, max_steps, max_seconds, interrupt, terminate, hangup };

// A clock that never goes back, in seconds from an arbitrary origin.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual double seconds() = 0;
};

// The system's steady clock.
class SteadyClock final : public MonotonicClock {
 public:
  double seconds() override;
};

struct RunControlSettings {
  bool has_max_steps = false;
  uint64_t max_steps = 0;
  bool has_max_seconds = false;
  double max_seconds = 0.0;
  bool progress = false;
  bool progress_terminal = false;    // redraw in place
  std::string checkpoint_path;       // empty: no checkpoints
  double checkpoint_interval = 1.0;  // least seconds between two checkpoints after champions
  bool seeded = false;               // recorded in the checkpoint
  uint32_t seed = 0;
  // With progress: where the seeds come from, so that the run can tell
  // when waiting for the clock's next second is what slows it.
  const SeedSource* seeds = nullptr;
};

// --progress says once that the clock's one champion a second slows the run
// when, after at least this many seconds, the waits for the next second
// took at least this share of the time.
constexpr double kClockWaitNoticeAfter = 1.0;
constexpr double kClockWaitNoticeShare = 0.5;

// A checkpoint is also written when this many intervals pass without a new
// champion, so that a long quiet stretch is not lost to a crash.
constexpr double kQuietCheckpointIntervals = 60.0;
// Limits of the number of boundaries between two clock readings, which adapts
// so that readings fall about every 5 to 20 milliseconds.
constexpr uint32_t kMaxBoundariesPerReading = 1u << 16;
constexpr double kReadingSpacingLow = 0.005;
constexpr double kReadingSpacingHigh = 0.020;
// How often the first checkpoint tries to make a missing name its own when
// other runs keep making it first.
constexpr int kClaimAttempts = 3;

class RunControl {
 public:
  // started: the clock's reading at start-up, from which --max-seconds and
  // the elapsed time count.
  RunControl(const RunControlSettings& settings, MonotonicClock& clock, double started,
             std::FILE* err);

  // Takes the lock of the checkpoint file from from (a resumed run that
  // writes the checkpoint it read took it before reading).
  void take_lock(FileLock& from) { from.hand_to(lock_); }

  // Locks the checkpoint file, unless the lock was taken over, and writes
  // the checkpoint of the state the loop starts from, when one is asked for.
  // False, after a message on err, when the name is no regular file, when
  // another run holds it (locked_out() then tells so) or when it cannot be
  // written.
  bool begin(const SearchState& state, const RandomSource& random);
  bool locked_out() const { return locked_out_; }

  // At each step boundary that the loop reaches, before the next call of the
  // search; replaced tells whether the step just done replaced a champion. Priority: a signal, then
  // --max-steps, then --max-seconds.
  StopReason at_step_boundary(const SearchState& state, const RandomSource& random, bool replaced) {
    if (const int signal = stop_signal_received()) {
      if (signal == SIGTERM) return StopReason::terminate;
      return signal == SIGHUP ? StopReason::hangup : StopReason::interrupt;
    }
    if (settings_.has_max_steps && state.step >= settings_.max_steps) return StopReason::max_steps;
    if (!timed_) return StopReason::none;
    const bool champion = replaced && checkpointing_;
    if (champion) pending_ = true;
    if (--countdown_ != 0 && !champion) return StopReason::none;
    return tick(state, random);
  }

  // Ends a stopped run: the "stopped" event, the checkpoint, the last
  // progress line and, after a signal, the summary of the champions on err.
  // Returns the exit code: 3 for a bound (6 when the checkpoint could not be
  // written), 130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP.
  int stop(StopReason reason, const SearchState& state, const RandomSource& random, RunLog& log);

  // Ends a completed run: the last progress line.
  void complete(const SearchState& state);

  // Clears the progress line (on a terminal) before a message from
  // elsewhere, such as the log's failure.
  void clear_for_message() { progress_.clear_for_message(); }

  // Boundaries between two clock readings at present (for tests).
  uint32_t boundaries_per_reading() const { return interval_; }

 private:
  StopReason tick(const SearchState& state, const RandomSource& random);
  bool write_checkpoint(const SearchState& state, const RandomSource& random, double now,
                        bool always_report = false);
  void print_summary(StopReason reason, const SearchState& state) const;
  void note_clock_waits(double now);

  RunControlSettings settings_;
  MonotonicClock& clock_;
  double started_;
  std::FILE* err_;
  bool timed_ = false;
  bool checkpointing_ = false;
  uint32_t countdown_ = 1;
  uint32_t interval_ = 1;
  double last_reading_ = 0.0;
  uint64_t first_step_ = 0;
  ProgressLine progress_;
  bool clock_wait_noted_ = false;
  // Checkpoints: state since the last write, storage made once.
  bool pending_ = false;
  bool last_write_failed_ = false;
  double last_write_ = 0.0;
  std::unique_ptr<AtomicFile> file_;
  FileLock lock_;
  bool locked_out_ = false;
  bool name_taken_ = false;  // the first write found the name taken meanwhile
  std::unique_ptr<CheckpointImage> image_;
  std::unique_ptr<uint8_t[]> bytes_;
  uint64_t fingerprint_ = 0;
};

}  // namespace ondara
