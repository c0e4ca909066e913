/*
 * Builds the progress text from run counts and elapsed time and writes it over itself on a
 * terminal, or as separate lines elsewhere. The display remembers when it last drew and whether
 * its line was drawn or cleared, which decides when show draws again and whether the other two
 * methods write. Messages go between before_message and the next show; finish follows the last
 * show.
 */
#include "experiment/sweep_progress.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>

#include "message/message.h"

namespace ondara {

namespace {

std::string progress_counts(size_t done, size_t total, size_t complete, size_t stopped) {
  return format_message(translate("ejecuciones %zu/%zu hechas: %zu completas, %zu detenidas"), done,
                        total, complete, stopped);
}
std::string progress_failed(size_t failed) {
  return format_message(translate(", %zu fallidas"), failed);
}
std::string progress_running(size_t running) {
  return format_message(translate("; %zu en curso; "), running);
}
std::string progress_done(const std::string& time) {
  return format_message(translate("hecho en %s"), time.c_str());
}
std::string progress_left(const std::string& time) {
  return format_message(translate("faltan unos %s"), time.c_str());
}
constexpr const char* kProgressUnknown = message_id("tiempo restante desconocido");

}  // namespace

std::string clock_text(double seconds) {
  // The test also sends NaN to 0, and keeps a negative from wrapping in the unsigned cast. 3725.6
  // rounds to 3726 and gives 1:02:06.
  const uint64_t whole = seconds > 0 ? static_cast<uint64_t>(std::llround(seconds)) : 0;
  char text[40];
  std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64, whole / 3600,
                whole / 60 % 60, whole % 60);
  return text;
}

std::string progress_line(const SweepCounts& counts, size_t running, double elapsed) {
  std::string line = progress_counts(counts.done(), counts.total, counts.complete, counts.stopped);
  if (counts.failed > 0) line += progress_failed(counts.failed);
  line += progress_running(running);
  // Interrupted runs are not in done(), so they count as left.
  const size_t left = counts.total - counts.done();
  // Tested first, so a sweep whose runs had all ended earlier shows its time, not an unknown
  // estimate.
  if (left == 0) {
    line += progress_done(clock_text(elapsed));
  } else if (counts.finished_here == 0) {
    line += translate(kProgressUnknown);
  } else {
    // With 4 runs ended here in 12 s and 8 left: 12 / 4 * 8 = 24 s.
    line += progress_left(clock_text(elapsed / static_cast<double>(counts.finished_here) *
                                     static_cast<double>(left)));
  }
  return line;
}

void ProgressDisplay::show(const SweepCounts& counts, size_t running, double now, bool force) {
  if (!enabled_) return;
  const double period = terminal_ ? kSweepProgressTerminalPeriod : kSweepProgressPlainPeriod;
  if (!force && !cleared_ && now - last_ < period) return;
  last_ = now;
  cleared_ = false;
  const std::string line = progress_line(counts, running, now - started_);
  if (terminal_) {
    // The erase to the end of the line removes the tail of a longer previous line.
    std::fprintf(err_, "\r%s\033[K", line.c_str());
  } else {
    std::fprintf(err_, "%s\n", line.c_str());
  }
  std::fflush(err_);
  drawn_ = true;
}

void ProgressDisplay::finish() {
  if (enabled_ && terminal_ && drawn_) std::fputc('\n', err_);
}

void ProgressDisplay::before_message() {
  if (enabled_ && terminal_ && drawn_) {
    std::fprintf(err_, "\r\033[K");
    cleared_ = true;
  }
}

}  // namespace ondara
