// The counts of a sweep's runs and the --progress line that shows them:
// redrawn in place on a terminal, a plain line every few seconds otherwise.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace ondara {

// The counts shown by --progress and used for the sweep's result.
struct SweepCounts {
  size_t total = 0;
  size_t complete = 0;
  size_t stopped = 0;
  size_t failed = 0;
  size_t interrupted = 0;    // runs stopped by a signal
  size_t finished_here = 0;  // runs that ended in this sweep (for the estimate)
  int interrupted_code = 0;  // the exit code of the first run stopped by a signal
  size_t done() const { return complete + stopped + failed; }
};

// Seconds as h:mm:ss (rounded; a negative time as 0:00:00).
std::string clock_text(double seconds);

// "ejecuciones 5/16 hechas: 4 completas, 1 detenidas; 8 en curso; faltan
// unos 0:00:12": the estimate is the time so far over the runs ended in
// this sweep, times the runs left; unknown until one has ended.
std::string progress_line(const SweepCounts& counts, size_t running, double elapsed);

constexpr double kSweepProgressTerminalPeriod = 0.25;  // seconds between redraws
constexpr double kSweepProgressPlainPeriod = 5.0;      // seconds between plain lines

class ProgressDisplay {
 public:
  // enabled: --progress; terminal: err is one; started: the clock's seconds
  // at the sweep's start.
  ProgressDisplay(bool enabled, bool terminal, std::FILE* err, double started)
      : enabled_(enabled), terminal_(terminal), err_(err), started_(started) {}

  // Draws the line at now if its period has passed since the last drawing,
  // or the line was cleared since, or force.
  void show(const SweepCounts& counts, size_t running, double now, bool force);
  // Ends the redrawn line so that what follows starts on a line of its own.
  void finish();
  // Moves off the redrawn line before a message (which may or may not
  // come); the next show draws it again whatever the time, so that the line
  // is not left blank.
  void before_message();

 private:
  bool enabled_;
  bool terminal_;
  std::FILE* err_;
  double started_;
  double last_ = -1e9;
  bool drawn_ = false;
  bool cleared_ = false;
};

}  // namespace ondara
