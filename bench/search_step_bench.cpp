// Whole search steps on the example configuration, from a seeded start.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "driver/random_source.h"
#include "driver/seed_source.h"
#include "organism/expression_generator.h"
#include "organism/instruction_generator.h"
#include "search/search_step.h"

namespace {

std::unique_ptr<ondara::SearchState> example_state(ondara::RandomSource& random) {
  using namespace ondara;
  auto state = std::make_unique<SearchState>();
  ParameterSet& p = state->params;
  p.iPosibIf = 30;
  p.iPosibSet = 70;
  p.iPosW = p.iPosX = p.iPosY = p.iPosZ = 25;
  p.iPosIg = p.iPosMay = p.iPosMen = p.iPosDif = 25;
  p.iLongExpr = 4;
  p.iPosibX = 40;
  p.iPosibP = 20;
  p.iPosibN = 40;
  p.iNumCiclos = 200;
  p.iNumInstMin = 1;
  p.iNumInstMax = 10;
  p.fMaximoError = 5.0f;
  std::strcpy(p.sAmbiente, "x*x+2");
  p.iXini = 0;
  p.iXfin = 10;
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
