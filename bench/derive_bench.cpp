// Deriving candidates, the part of a step that the main thread does alone
// when several threads score: the champions of a seeded search of the example
// configuration stay fixed, and each iteration draws and generates one
// candidate from them, as the main thread does for the steps ahead.
#include <benchmark/benchmark.h>

#include <memory>

#include "organism/expression_generator.h"
#include "organism/instruction_generator.h"
#include "random/random_source.h"
#include "random/seed_source.h"
#include "search/derivation.h"
#include "search/reference_step.h"
#include "support/example_search.h"

namespace {

using namespace ondara;

// The example configuration after `steps` search steps from seed 1, so that
// most slots hold a champion of some length.
std::unique_ptr<SearchState> searched_state(RandomSource& random, int steps) {
  auto state = testing::started_example_search(random);
  SequenceSeedSource seeds(1);
  for (int i = 0; i < steps; ++i) reference_step(*state, random, seeds);
  return state;
}

void BM_DeriveCandidate(benchmark::State& bench) {
  RandomSource random;
  auto state = searched_state(random, 20000);
  for (auto _ : bench) {
    benchmark::DoNotOptimize(derive_candidate(*state, random));
  }
  bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_DeriveCandidate);

}  // namespace
