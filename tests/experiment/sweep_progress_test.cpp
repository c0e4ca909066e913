#include "experiment/sweep_progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/memory_stream.h"

namespace ondara {
namespace {

TEST(SweepProgress, LineCountsTheRunsAndEstimatesTheTimeLeft) {
  struct Case {
    SweepCounts counts;
    size_t running;
    double elapsed;
    const char* line;
  };
  const Case cases[] = {
      {{16, 0, 0, 0, 0, 0},
       8,
       3.0,
       "ejecuciones 0/16 hechas: 0 completas, 0 detenidas; 8 en curso; tiempo restante "
       "desconocido"},
      {{16, 4, 1, 0, 0, 5},
       8,
       20.0,
       "ejecuciones 5/16 hechas: 4 completas, 1 detenidas; 8 en curso; faltan unos 0:00:44"},
      {{3, 1, 0, 2, 0, 3},
       0,
       3725.4,
       "ejecuciones 3/3 hechas: 1 completas, 0 detenidas, 2 fallidas; 0 en curso; hecho en "
       "1:02:05"},
  };
  for (const Case& c : cases) EXPECT_EQ(progress_line(c.counts, c.running, c.elapsed), c.line);
}

// On a terminal the line is redrawn at most four times a second, except
// that a line cleared for a message comes back at the next showing: the
// sweep clears it at every run it starts or ends, so it would otherwise be
// blank much of the time.
TEST(SweepProgress, ALineClearedForAMessageIsDrawnAgainAtOnce) {
  testing::MemoryStream err;
  ProgressDisplay display(true, true, err.stream(), 100.0);
  SweepCounts counts;
  counts.total = 2;
  const std::string line =
      "ejecuciones 0/2 hechas: 0 completas, 0 detenidas; 1 en curso; tiempo restante desconocido";
  display.show(counts, 1, 100.0, false);
  EXPECT_EQ(err.text(), "\r" + line + "\033[K");
  display.show(counts, 1, 100.1, false);  // within the period: nothing
  EXPECT_EQ(err.text(), "\r" + line + "\033[K");
  display.before_message();
  display.show(counts, 1, 100.15, false);
  EXPECT_EQ(err.text(), "\r" + line + "\033[K\r\033[K\r" + line + "\033[K");
  const size_t drawn = err.text().size();
  display.show(counts, 1, 100.2, false);  // the period runs from the new drawing
  EXPECT_EQ(err.text().size(), drawn);
  display.show(counts, 1, 100.4, false);
  EXPECT_GT(err.text().size(), drawn);
  display.finish();
  EXPECT_EQ(err.text().back(), '\n');
}

// Plain output (not a terminal) is never cleared: a line every five seconds.
TEST(SweepProgress, PlainOutputIsALineEveryFiveSeconds) {
  testing::MemoryStream err;
  ProgressDisplay display(true, false, err.stream(), 0.0);
  SweepCounts counts;
  counts.total = 1;
  for (double t = 0.0; t < 11.0; t += 0.5) {
    display.before_message();
    display.show(counts, 1, t, false);
  }
  const std::string text = err.text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace ondara
