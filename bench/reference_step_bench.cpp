// Reference steps (the plain one-by-one step the tests compare with) on the
// example configuration, from a seeded start.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "organism/expression_generator.h"
#include "organism/instruction_generator.h"
#include "random/random_source.h"
#include "random/seed_source.h"
#include "search/reference_step.h"
#include "support/example_search.h"

namespace {

// The state right after start-up in seeded mode with seed 1.
std::unique_ptr<ondara::SearchState> example_state(ondara::RandomSource& random) {
  return ondara::testing::started_example_search(random);
}

void BM_ReferenceStep(benchmark::State& bench) {
  ondara::RandomSource random;
  auto state = example_state(random);
  ondara::SequenceSeedSource seeds(1);
  for (auto _ : bench) {
    benchmark::DoNotOptimize(ondara::reference_step(*state, random, seeds));
  }
  bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_ReferenceStep);

}  // namespace
