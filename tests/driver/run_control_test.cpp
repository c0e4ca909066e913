#include "driver/run_control.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "driver/program.h"
#include "support/memory_stream.h"
#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

// A clock that moves only when told, and counts its readings.
class FakeClock final : public MonotonicClock {
 public:
  double seconds() override {
    ++readings;
    return now;
  }
  double now = 100.0;
  int readings = 0;
};

std::unique_ptr<SearchState> empty_search() {
  auto state = std::make_unique<SearchState>();
  clear_best_table(state->best);
  state->params.fMaximoError = 5.0f;
  // A started search always holds its first organism, one assignment.
  Instruction& first = state->organism.instructions[1];
  first.kind = 'S';
  first.target = 'Y';
  first.comparison = '=';
  first.input = 'X';
  std::strcpy(first.expression, "x+1");
  state->organism.count = 1;
  return state;
}

// The step stored in a checkpoint file (the file must be valid).
uint64_t checkpoint_step(const std::string& path, const SearchState& state) {
  auto buffer = std::make_unique<uint8_t[]>(kCheckpointMaxBytes + 1);
  auto image = std::make_unique<CheckpointImage>();
  char reason[200] = "";
  EXPECT_EQ(read_checkpoint_file(path.c_str(), configuration_fingerprint(state.params),
                                 buffer.get(), *image, reason, sizeof reason),
            CheckpointStatus::ok)
      << reason;
  return image->step;
}

TEST(RunControl, WithoutTimedOptionsTheClockIsNeverRead) {
  FakeClock clock;
  testing::MemoryStream err;
  RunControlSettings settings;
  settings.has_max_steps = true;
  settings.max_steps = 100000;
  RunControl control(settings, clock, clock.now, err.stream());
  auto state = empty_search();
  RandomSource random;
  ASSERT_TRUE(control.begin(*state, random));
  const int before = clock.readings;
  for (; state->step < 100000; ++state->step) {
    ASSERT_EQ(control.at_step_boundary(*state, random, state->step % 7 == 0), StopReason::none);
  }
  EXPECT_EQ(control.at_step_boundary(*state, random, false), StopReason::max_steps);
  EXPECT_EQ(clock.readings, before);
}

// The number of boundaries between readings adapts so that readings come
// about every 5 to 20 ms, whatever the work between two boundaries costs
// (here one step each).
TEST(RunControl, ReadsTheClockAboutEveryFewMilliseconds) {
  struct Case {
    double step_seconds;
    uint32_t least, most;  // boundaries per reading once settled
  };
  const Case cases[] = {
      {1e-6, 4096, 32768},  // fast steps: 5 to 20 ms is 5000 to 20000 steps
      {1e-4, 32, 256},      // 50 to 200 steps
      {0.05, 1, 1},         // slow steps: every step
  };
  for (const Case& c : cases) {
    FakeClock clock;
    testing::MemoryStream err;
    RunControlSettings settings;
    settings.progress = true;
    RunControl control(settings, clock, clock.now, err.stream());
    auto state = empty_search();
    RandomSource random;
    ASSERT_TRUE(control.begin(*state, random));
    const int before = clock.readings;
    const uint64_t steps = static_cast<uint64_t>(20.0 / c.step_seconds);  // 20 s of searching
    for (uint64_t i = 0; i < steps; ++i) {
      control.at_step_boundary(*state, random, false);
      ++state->step;
      clock.now += c.step_seconds;
    }
    EXPECT_GE(control.boundaries_per_reading(), c.least) << c.step_seconds;
    EXPECT_LE(control.boundaries_per_reading(), c.most) << c.step_seconds;
    // 20 s read every 5 ms or more: at most 4000 readings, plus the ramp.
    const int readings = clock.readings - before;
    EXPECT_LE(readings, c.step_seconds < 0.005 ? 4100 : static_cast<int>(steps) + 1)
        << c.step_seconds;
  }
}

// A calendar clock read off the run's monotonic clock, whose pauses of a
// millisecond move that clock on: waiting for the next second takes the
// rest of the current one.
class CalendarOf final : public Clock {
 public:
  explicit CalendarOf(FakeClock& steady) : steady_(steady) {}
  uint32_t now_seconds() override { return static_cast<uint32_t>(steady_.now); }
  void pause() override { steady_.now += 0.001; }
  double steady_seconds() override { return steady_.now; }

 private:
  FakeClock& steady_;
};

// How many times text holds part.
int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// --progress says once that the run waits for the clock when a run seeded
// by the clock finds a champion at nearly every step (each waits for the
// next second); not when the steps' own work takes the time, nor for a
// seeded run, nor without --progress.
TEST(RunControl, ProgressSaysOnceWhenTheClocksSecondsSlowTheRun) {
  struct Case {
    const char* name;
    double work;  // seconds of each step's own work
    bool seeded;
    bool progress;
    int notices;
  };
  const Case cases[] = {
      {"clock, quick steps", 0.0001, false, true, 1},
      {"clock, slow steps", 1.5, false, true, 0},
      {"seeded, quick steps", 0.0001, true, true, 0},
      {"clock, no progress", 0.0001, false, false, 0},
  };
  const std::string notice = "ondara16: sin --seed, cada campe\xF3n nuevo espera al segundo";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock steady;
    steady.now = 100.25;
    CalendarOf calendar(steady);
    ClockSeedSource clock_seeds(calendar);
    SequenceSeedSource sequence(7);
    SeedSource& seeds = c.seeded ? static_cast<SeedSource&>(sequence) : clock_seeds;
    testing::MemoryStream err;
    RunControlSettings settings;
    settings.progress = c.progress;
    settings.has_max_seconds = !c.progress;  // the clock is read either way
    settings.max_seconds = 1000.0;
    settings.seeds = &seeds;
    RunControl control(settings, steady, steady.now, err.stream());
    auto state = empty_search();
    RandomSource random;
    ASSERT_TRUE(control.begin(*state, random));
    uint32_t stamp = seeds.stamp();
    for (int step = 0; step < 6; ++step) {
      steady.now += c.work;
      stamp = seeds.next_seed(stamp);  // the step replaced a champion
      ++state->step;
      ASSERT_EQ(control.at_step_boundary(*state, random, true), StopReason::none);
    }
    RunLog log;
    control.stop(StopReason::max_steps, *state, random, log);
    EXPECT_EQ(occurrences(err.text(), notice), c.notices) << err.text();
  }
}

TEST(RunControl, MaxSecondsStopsSoonAfterTheBound) {
  FakeClock clock;
  testing::MemoryStream err;
  RunControlSettings settings;
  settings.has_max_seconds = true;
  settings.max_seconds = 1.5;
  const double started = clock.now;
  clock.now += 0.2;  // start-up took 0.2 s, which counts
  RunControl control(settings, clock, started, err.stream());
  auto state = empty_search();
  RandomSource random;
  ASSERT_TRUE(control.begin(*state, random));
  StopReason stop = StopReason::none;
  while (stop == StopReason::none && clock.now - started < 10.0) {
    stop = control.at_step_boundary(*state, random, false);
    clock.now += 0.0001;
  }
  EXPECT_EQ(stop, StopReason::max_seconds);
  EXPECT_GE(clock.now - started, 1.5);
  EXPECT_LE(clock.now - started, 1.53);  // within about one reading interval
  RunLog log;
  EXPECT_EQ(control.stop(stop, *state, random, log), kExitStopped);
  // A bound prints the summary as a signal does.
  EXPECT_EQ(err.text().rfind("ondara16: detenida por --max-seconds tras el paso ", 0), 0u)
      << err.text();
}

TEST(RunControl, SignalsComeFirstAndNameTheirExitCodes) {
  struct Case {
    int signal;
    StopReason reason;
    int exit_code;
    const char* name;
  };
  const Case cases[] = {{SIGINT, StopReason::interrupt, 130, "SIGINT"},
                        {SIGTERM, StopReason::terminate, 143, "SIGTERM"},
                        {SIGHUP, StopReason::hangup, 129, "SIGHUP"}};
  for (const Case& c : cases) {
    FakeClock clock;
    testing::MemoryStream err;
    RunControlSettings settings;
    settings.has_max_steps = true;
    settings.max_steps = 1;  // also due: the signal wins
    RunControl control(settings, clock, clock.now, err.stream());
    auto state = empty_search();
    state->step = 5;
    state->best.slots[2].phase = 2;
    state->best.slots[2].count = 3;
    state->best.slots[2].error = 0.25f;
    state->best.slots[7].phase = 7;
    state->best.slots[7].count = 1;
    state->best.slots[7].error = 12.5f;
    RandomSource random;
    ASSERT_TRUE(control.begin(*state, random));
    StopReason stop;
    {
      StopSignalScope scope;
      std::raise(c.signal);
      stop = control.at_step_boundary(*state, random, false);
    }
    clear_stop_signal();
    EXPECT_EQ(stop, c.reason);
    RunLog log;
    EXPECT_EQ(control.stop(stop, *state, random, log), c.exit_code);
    const std::string text = err.text();
    EXPECT_NE(text.find(std::string("ondara16: detenida por ") + c.name +
                        " tras el paso 5; 1 de 9 fases resueltas\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  fase 2: error 0.25, 3 instrucciones\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  fase 7: error 12.5, 1 instrucci\xF3n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  fase 0: sin campe\xF3n\n"), std::string::npos) << text;
  }
}

TEST(RunControlDeathTest, SecondSignalEndsAtOnce) {
  EXPECT_EXIT(
      {
        StopSignalScope scope;
        std::raise(SIGINT);
        std::raise(SIGINT);
        std::exit(0);  // not reached
      },
      ::testing::ExitedWithCode(130), "");
  EXPECT_EXIT(
      {
        StopSignalScope scope;
        std::raise(SIGINT);
        std::raise(SIGTERM);
        std::exit(0);
      },
      ::testing::ExitedWithCode(143), "");
}

TEST(RunControl, CheckpointsFollowChampionsAtMostOncePerInterval) {
  testing::ScopedTempDir dir;
  FakeClock clock;
  testing::MemoryStream err;
  RunControlSettings settings;
  settings.checkpoint_path = dir.file("cp");
  settings.checkpoint_interval = 1.0;
  RunControl control(settings, clock, clock.now, err.stream());
  auto state = empty_search();
  RandomSource random;
  ASSERT_TRUE(control.begin(*state, random));
  EXPECT_EQ(checkpoint_step(dir.file("cp"), *state), 0u);  // the starting state

  // (time of the boundary, step, champion in the step just done, step in
  // the checkpoint afterwards)
  struct Boundary {
    double t;
    uint64_t step;
    bool champion;
    uint64_t stored;
  };
  const Boundary boundaries[] = {
      {0.5, 10, true, 0},     // too soon after the last write: pending
      {0.9, 20, false, 0},    // still too soon
      {1.1, 30, false, 30},   // pending and due: written without a new champion
      {1.5, 40, true, 30},    // too soon
      {2.2, 50, true, 50},    // due at the champion's boundary
      {30.0, 60, false, 50},  // quiet, nothing pending
      {62.3, 70, false, 70},  // quiet for 60 intervals: written anyway
  };
  for (const Boundary& b : boundaries) {
    clock.now = 100.0 + b.t;
    state->step = b.step;
    // A champion's boundary reads the clock at once; otherwise boundaries
    // follow until the countdown comes round to a reading.
    const int readings = clock.readings;
    EXPECT_EQ(control.at_step_boundary(*state, random, b.champion), StopReason::none);
    if (b.champion) {
      EXPECT_GT(clock.readings, readings) << "at " << b.t;
    }
    while (clock.readings == readings) {
      ASSERT_EQ(control.at_step_boundary(*state, random, false), StopReason::none);
    }
    EXPECT_EQ(checkpoint_step(dir.file("cp"), *state), b.stored) << "at " << b.t;
  }
  // Every stop writes it.
  state->step = 71;
  RunLog log;
  EXPECT_EQ(control.stop(StopReason::max_steps, *state, random, log), kExitStopped);
  EXPECT_EQ(checkpoint_step(dir.file("cp"), *state), 71u);
  const std::string text = err.text();
  EXPECT_EQ(text.rfind("ondara16: detenida por --max-steps tras el paso 71; 0 de 9 fases "
                       "resueltas\n  fase 0: sin campe\xF3n\n",
                       0),
            0u)
      << text;
  const std::string written =
      "ondara16: punto de control del paso 71 escrito en '" + dir.file("cp") + "'\n";
  ASSERT_GE(text.size(), written.size());
  EXPECT_EQ(text.substr(text.size() - written.size()), written);
}

// A checkpoint write that fails during the search is reported once, not at
// every later attempt; the last one, at the stop, is reported again, as
// the state of the stopped run is then lost.
TEST(RunControl, TheStopReportsACheckpointThatCannotBeWrittenAgain) {
  testing::ScopedTempDir dir;
  FakeClock clock;
  testing::MemoryStream err;
  RunControlSettings settings;
  settings.checkpoint_path = dir.file("sub/cp");
  settings.checkpoint_interval = 1.0;
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("sub")));
  RunControl control(settings, clock, clock.now, err.stream());
  auto state = empty_search();
  RandomSource random;
  ASSERT_TRUE(control.begin(*state, random));
  std::filesystem::remove_all(dir.file("sub"));
  const std::string failure = "no se puede escribir el punto de control '" + dir.file("sub/cp");
  auto failures = [&] {
    int n = 0;
    for (size_t at = err.text().find(failure); at != std::string::npos;
         at = err.text().find(failure, at + 1))
      ++n;
    return n;
  };
  for (double t : {2.0, 4.0, 6.0}) {
    clock.now = 100.0 + t;
    EXPECT_EQ(control.at_step_boundary(*state, random, true), StopReason::none);
  }
  EXPECT_EQ(failures(), 1) << err.text();
  RunLog log;
  EXPECT_EQ(control.stop(StopReason::max_steps, *state, random, log), kExitCheckpointLost);
  EXPECT_EQ(failures(), 2) << err.text();
}

TEST(RunControl, CheckpointThatCannotBeWritten) {
  testing::ScopedTempDir dir;
  FakeClock clock;
  testing::MemoryStream err;
  RunControlSettings settings;
  settings.checkpoint_path = dir.file("missing/cp");
  RunControl control(settings, clock, clock.now, err.stream());
  auto state = empty_search();
  RandomSource random;
  EXPECT_FALSE(control.begin(*state, random));
  EXPECT_NE(
      err.text().find("no se puede escribir el punto de control '" + dir.file("missing/cp") + "'"),
      std::string::npos)
      << err.text();
  RunLog log;
  EXPECT_EQ(control.stop(StopReason::max_steps, *state, random, log), kExitCheckpointLost);
}

}  // namespace
}  // namespace ondara
