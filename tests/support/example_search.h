// A search of the example configuration right after start-up, for tests and
// benchmarks that need a realistic state without running the program.
#pragma once

#include <memory>

#include "driver/program.h"
#include "organism/instruction_generator.h"
#include "random/random_source.h"
#include "random/seed_source.h"
#include "random/seeding.h"
#include "search/best_table.h"
#include "search/search_state.h"
#include "search/target_table.h"
#include "support/example_configuration.h"

namespace ondara::testing {

// The start-up of the program on examples/Ondara16.ini with the given seeds.
inline std::unique_ptr<SearchState> started_example_search(SeedSource& seeds,
                                                           RandomSource& random) {
  auto state = std::make_unique<SearchState>();
  stamp(state->organism.time_stamp, seeds);
  clear_best_table(state->best);
  state->params = example_parameters();
  state->generation = generation_parameters(state->params);
  state->targets.iXini = state->params.iXini;
  state->targets.iXfin = state->params.iXfin;
  fill_target_table(state->targets, state->params.iXini, state->params.iXfin,
                    state->params.sAmbiente);
  reseed(state->organism.time_stamp, seeds, random);
  prepare_organism(*state, random);
  return state;
}

// The same in seeded mode with seed 1.
inline std::unique_ptr<SearchState> started_example_search(RandomSource& random) {
  SequenceSeedSource seeds(1);
  return started_example_search(seeds, random);
}

}  // namespace ondara::testing
