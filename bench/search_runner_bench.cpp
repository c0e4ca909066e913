// The fast paths of the search: one run of a compiled program, and whole
// search steps as the program runs them, with one thread and with several.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_parameters.h"
#include "organism/compiled_program.h"
#include "organism/expression_generator.h"
#include "organism/instruction_generator.h"
#include "random/random_source.h"
#include "random/seed_source.h"
#include "search/search_runner.h"
#include "support/example_search.h"

namespace {

// The state right after start-up in seeded mode with seed 1.
std::unique_ptr<ondara::SearchState> started_state(ondara::RandomSource& random) {
  return ondara::testing::started_example_search(random);
}

// Search steps of the example configuration as the program runs them, calls
// of up to 4096 steps; a completed search starts again. The argument is the
// thread count; items are steps.
void BM_SearchSteps(benchmark::State& bench) {
  ondara::RandomSource random;
  auto state = started_state(random);
  auto seeds = std::make_unique<ondara::SequenceSeedSource>(1);
  ondara::SearchRunner search(static_cast<int>(bench.range(0)));
  uint64_t steps = 0;
  for (auto _ : bench) {
    const ondara::StepBatch batch = search.run(*state, random, *seeds, 4096);
    steps += batch.steps;
    if (batch.last.complete) {
      bench.PauseTiming();
      state = started_state(random);
      seeds = std::make_unique<ondara::SequenceSeedSource>(1);
      bench.ResumeTiming();
    }
  }
  bench.SetItemsProcessed(static_cast<int64_t>(steps));
}
BENCHMARK(BM_SearchSteps)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

// One run per input 0 to 50 of a compiled random organism through the
// compiled program, the way scoring runs a candidate; the argument is the
// instruction count (compare BM_RunOrganism).
void BM_CompiledProgramRun(benchmark::State& bench) {
  using namespace ondara;
  auto organism = std::make_unique<Organism>();
  build_possibility_table(organism->generator.table, 68, 22, 10);
  RandomSource random;
  random.seed(2024);
  generate_organism(*organism, static_cast<uint32_t>(bench.range(0)), bench_parameters(), random);
  auto program = std::make_unique<CompiledProgram>();
  program->load(organism->instructions, organism->count, 100);
  for (auto _ : bench) {
    float sum = 0.0f;
    for (int x = 0; x <= 50; ++x) sum += program->run(static_cast<float>(x));
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_CompiledProgramRun)->Arg(1)->Arg(10)->Arg(65);

}  // namespace
