/*
 * Turns a search's counters and best errors into one line of text and keeps that line current on a
 * stream. Periodic updates reach draw once the stored due time has come, while the closing call
 * reaches it regardless. Each drawing formats into the object's own buffer, writes and flushes it,
 * then records its length and the next due time, which later calls use for padding and timing.
 */
#include "driver/progress.h"

#include "message/message.h"
#include "search/target_table.h"

namespace ondara {

int format_progress(char* out, size_t size, double elapsed, uint64_t step, uint64_t steps_done,
                    const BestTable& best, float max_error) {
  if (size == 0) return 0;
  // Negative elapsed times (a clock that went back) show as 0.
  const uint64_t seconds = elapsed > 0.0 ? static_cast<uint64_t>(elapsed) : 0;
  // The added 0.5 makes the later cast to an integer round instead of cut: 7 steps in 2 seconds
  // give 3.5 + 0.5 = 4.
  const double rate = elapsed > 0.0 ? static_cast<double>(steps_done) / elapsed + 0.5 : 0.0;
  int solved = 0;
  for (int k = 0; k < kPhaseCount; ++k) {
    const BestSlot& slot = best.slots[k];
    if (slot.phase != -1 && slot.error <= max_error) ++solved;
  }
  using ull = unsigned long long;
  int n = std::snprintf(
      out, size, translate("%llu:%02llu:%02llu  paso %llu  %llu/s  resueltas %d/9 "),
      static_cast<ull>(seconds / 3600), static_cast<ull>(seconds / 60 % 60),
      static_cast<ull>(seconds % 60), static_cast<ull>(step), static_cast<ull>(rate), solved);
  // snprintf returns the length it wanted, so n can pass size when the text is cut; the loop then
  // stops, which keeps size - n from wrapping round.
  for (int k = 0; k < kPhaseCount && n >= 0 && static_cast<size_t>(n) < size; ++k) {
    const BestSlot& slot = best.slots[k];
    const int m = slot.phase == -1
                      ? std::snprintf(out + n, size - n, " -")
                      : std::snprintf(out + n, size - n, " %.3g", static_cast<double>(slot.error));
    if (m < 0) break;
    n += m;
  }
  if (n < 0) n = 0;
  return static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1);
}

void ProgressLine::update(double elapsed, uint64_t step, uint64_t steps_done, const BestTable& best,
                          float max_error) {
  if (drawn_ && elapsed < next_due_) return;
  draw(elapsed, step, steps_done, best, max_error, false);
}

void ProgressLine::clear_for_message() {
  if (!terminal_ || !drawn_ || ended_) return;
  std::fprintf(out_, "\r%*s\r", previous_length_, "");
  std::fflush(out_);
  // The row is blank now, so the next drawing has nothing to pad over.
  previous_length_ = 0;
  drawn_ = false;
}

void ProgressLine::finish(double elapsed, uint64_t step, uint64_t steps_done, const BestTable& best,
                          float max_error) {
  draw(elapsed, step, steps_done, best, max_error, true);
}

// On a terminal the line starts with a carriage return and is padded with
// blanks over the rest of a longer previous line; otherwise each drawing is
// a line of its own.
void ProgressLine::draw(double elapsed, uint64_t step, uint64_t steps_done, const BestTable& best,
                        float max_error, bool last) {
  const int length =
      format_progress(line_, sizeof line_, elapsed, step, steps_done, best, max_error);
  if (terminal_) {
    // A line of 57 characters after one of 60 gets 3 blanks, which cover the old tail.
    const int pad = previous_length_ > length ? previous_length_ - length : 0;
    std::fprintf(out_, "\r%s%*s", line_, pad, "");
    if (last) std::fputc('\n', out_);
    ended_ = last;
  } else {
    std::fprintf(out_, "%s\n", line_);
  }
  std::fflush(out_);
  previous_length_ = length;
  drawn_ = true;
  next_due_ = elapsed + (terminal_ ? kProgressTerminalPeriod : kProgressPlainPeriod);
}

}  // namespace ondara
