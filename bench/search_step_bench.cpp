// Whole search steps on the example configuration, from a seeded start.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "organism/expression_generator.h"
#include "organism/instruction_generator.h"
#include "random/random_source.h"
#include "random/seed_source.h"
#include "search/search_step.h"
#include "support/example_search.h"

namespace {

// The state right after start-up in seeded mode with seed 1.
std::unique_ptr<ondara::SearchState> example_state(ondara::RandomSource& random) {
  return ondara::testing::started_example_search(random);
}

void BM_SearchStep(benchmark::State& bench) {
  ondara::RandomSource random;
  auto state = example_state(random);
  ondara::SequenceSeedSource seeds(1);
  for (auto _ : bench) {
    benchmark::DoNotOptimize(ondara::search_step(*state, random, seeds));
  }
  bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_SearchStep);

}  // namespace
