// The status line of --progress on standard error: redrawn in place a few
// times per second on a terminal, a plain line every few seconds otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "search/best_table.h"

namespace ondara {

constexpr double kProgressTerminalPeriod = 0.25;  // seconds between redraws
constexpr double kProgressPlainPeriod = 5.0;      // seconds between plain lines
constexpr size_t kProgressLineChars = 256;

// Writes "h:mm:ss  step S  R/s  solved n/9  e0 e1 ... e8" into out
// (capacity size, always terminated): n counts slots 0 to 8 holding a
// champion with error <= max_error (equal passes); each e is a phase's best
// error as %.3g prints it, "-" for an empty slot. The rate is steps_done /
// elapsed rounded to a whole number, 0 while elapsed is not positive.
// Returns the length written.
int format_progress(char* out, size_t size, double elapsed, uint64_t step, uint64_t steps_done,
                    const BestTable& best, float max_error);

class ProgressLine {
 public:
  ProgressLine(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

  // Draws the line if its period has passed since the last drawing (the
  // first call always draws).
  void update(double elapsed, uint64_t step, uint64_t steps_done, const BestTable& best,
              float max_error);

  // Draws the line once more and ends it with a line feed.
  void finish(double elapsed, uint64_t step, uint64_t steps_done, const BestTable& best,
              float max_error);

  // Before another message to the same stream: a line drawn in place on a
  // terminal is blanked and the cursor put back at its start, so that the
  // message does not run on from it; the next update draws it again at
  // once, below the message. Nothing otherwise.
  void clear_for_message();

 private:
  void draw(double elapsed, uint64_t step, uint64_t steps_done, const BestTable& best,
            float max_error, bool last);

  std::FILE* out_;
  bool terminal_;
  bool drawn_ = false;
  bool ended_ = false;  // finished with a line feed
  double next_due_ = 0.0;
  int previous_length_ = 0;
  char line_[kProgressLineChars] = {};
};

}  // namespace ondara
