// Deriving candidates, the part of a step that the main thread does alone
// when several threads score: the champions of a seeded search of the example
// configuration stay fixed, and each iteration draws and generates one
// candidate from them, as the main thread does for the steps ahead.
#include <benchmark/benchmark.h>

#include <memory>

#include "driver/random_source.h"
#include "driver/seed_source.h"
#include "organism/expression_generator.h"
#include "organism/instruction_generator.h"
#include "search/search_step.h"
#include "support/example_configuration.h"

namespace {

using namespace ondara;

// The example configuration after `steps` search steps from seed 1, so that
// most slots hold a champion of some length.
std::unique_ptr<SearchState> searched_state(RandomSource& random, int steps) {
  auto state = std::make_unique<SearchState>();
  state->params = testing::example_parameters();
  ParameterSet& p = state->params;
  state->generation = generation_parameters(p);
  state->targets.iXini = p.iXini;
  state->targets.iXfin = p.iXfin;
  fill_target_table(state->targets, p.iXini, p.iXfin, p.sAmbiente);
  clear_best_table(state->best);
  Organism& o = state->organism;
  build_possibility_table(o.generator.table, p.iPosibN, p.iPosibX, p.iPosibP);
  o.cycle_limit = 200;
  random.seed(1);
  generate_organism(o, 65, state->generation, random);
  o.instructions[1].kind = 'S';
  o.instructions[1].target = 'Y';
  o.instructions[1].input = 'X';
  o.instructions[1].jump_target = 0;
  o.count = 1;
  SequenceSeedSource seeds(1);
  for (int i = 0; i < steps; ++i) search_step(*state, random, seeds);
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
