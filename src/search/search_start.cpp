#include "search/search_start.h"

#include "organism/instruction_generator.h"
#include "random/seeding.h"
#include "search/best_table.h"
#include "search/target_table.h"

namespace ondara {

void prepare_search(SearchState& state) {
  const ParameterSet& p = state.params;
  clear_best_table(state.best);
  state.generation = generation_parameters(p);
  state.targets.iXini = p.iXini;
  state.targets.iXfin = p.iXfin;
  fill_target_table(state.targets, p.iXini, p.iXfin, state.params.sAmbiente);
  Organism& organism = state.organism;
  build_possibility_table(organism.generator.table, p.iPosibN, p.iPosibX, p.iPosibP);
  organism.cycle_limit = static_cast<uint32_t>(p.iNumCiclos);
}

// All 65 instructions are generated, and their draws are part of every
// seeded run; only instruction 1 is kept, with its kind, target, input and
// jump overwritten and its expression as drawn.
void generate_first_organism(SearchState& state, SeedSource& seeds, RandomSource& random) {
  Organism& organism = state.organism;
  reseed(organism.time_stamp, seeds, random);
  generate_organism(organism, 65, state.generation, random);
  Instruction& first = organism.instructions[1];
  first.executed = 0;
  first.kind = 'S';
  first.target = 'Y';
  first.input = 'X';
  first.jump_target = 0;
  organism.count = 1;
}

void start_search(SearchState& state, SeedSource& seeds, RandomSource& random) {
  stamp(state.organism.time_stamp, seeds);
  prepare_search(state);
  generate_first_organism(state, seeds, random);
}

}  // namespace ondara
