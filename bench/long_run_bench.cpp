// The cost of the step-boundary work of long runs (--progress, --max-seconds,
// --checkpoint): per boundary, and over whole seeded search steps of the
// example configuration with and without it. The two step benchmarks run
// the same steps from the same seed, so their difference is the boundary.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "driver/program.h"
#include "driver/run_control.h"
#include "organism/instruction_generator.h"
#include "random/seeding.h"
#include "search/reference_step.h"
#include "support/example_search.h"

namespace {

using namespace ondara;

// The start-up of a search with seed 1.
std::unique_ptr<SearchState> started_search(SeedSource& seeds, RandomSource& random) {
  return testing::started_example_search(seeds, random);
}

// Progress on (to the null device, as to a terminal) and a wall-time bound
// that is never reached: every boundary does all of its checks.
RunControlSettings watched_settings() {
  RunControlSettings settings;
  settings.has_max_steps = true;
  settings.max_steps = UINT64_MAX;
  settings.has_max_seconds = true;
  settings.max_seconds = 1e9;
  settings.progress = true;
  settings.progress_terminal = true;
  return settings;
}

std::FILE* null_stream() {
  static std::FILE* null = std::fopen("/dev/null", "w");
  return null;
}

void BM_StepBoundary(benchmark::State& bench) {
  SteadyClock clock;
  RunControl control(watched_settings(), clock, clock.seconds(), null_stream());
  auto state = std::make_unique<SearchState>();
  clear_best_table(state->best);
  RandomSource random;
  control.begin(*state, random);
  for (auto _ : bench) {
    ++state->step;
    benchmark::DoNotOptimize(control.at_step_boundary(*state, random, false));
  }
}
BENCHMARK(BM_StepBoundary);

constexpr int kSteps = 100000;

void BM_SeededSteps(benchmark::State& bench) {
  SequenceSeedSource seeds(1);
  RandomSource random;
  auto state = started_search(seeds, random);
  for (auto _ : bench) benchmark::DoNotOptimize(reference_step(*state, random, seeds).replaced);
}
BENCHMARK(BM_SeededSteps)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);

void BM_SeededStepsWithProgress(benchmark::State& bench) {
  SequenceSeedSource seeds(1);
  RandomSource random;
  auto state = started_search(seeds, random);
  SteadyClock clock;
  RunControl control(watched_settings(), clock, clock.seconds(), null_stream());
  control.begin(*state, random);
  bool replaced = false;
  for (auto _ : bench) {
    benchmark::DoNotOptimize(control.at_step_boundary(*state, random, replaced));
    replaced = reference_step(*state, random, seeds).replaced;
  }
}
BENCHMARK(BM_SeededStepsWithProgress)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);

}  // namespace
