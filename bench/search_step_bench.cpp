// Whole search steps on the example configuration, from a seeded start.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "driver/random_source.h"
#include "driver/seed_source.h"
#include "organism/expression_generator.h"
#include "organism/instruction_generator.h"
#include "search/search_step.h"
#include "support/example_configuration.h"

namespace {

std::unique_ptr<ondara::SearchState> example_state(ondara::RandomSource& random) {
  using namespace ondara;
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
  return state;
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
