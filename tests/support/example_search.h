// A search of the example configuration right after start-up, for tests and
// benchmarks that need a realistic state without running the program.
#pragma once

#include <memory>

#include "random/random_source.h"
#include "random/seed_source.h"
#include "search/search_start.h"
#include "search/search_state.h"
#include "support/example_configuration.h"

namespace ondara::testing {

// The start-up of the program on examples/Ondara16.ini with the given seeds.
inline std::unique_ptr<SearchState> started_example_search(SeedSource& seeds,
                                                           RandomSource& random) {
  auto state = std::make_unique<SearchState>();
  state->params = example_parameters();
  start_search(*state, seeds, random);
  return state;
}

// The same in seeded mode with seed 1.
inline std::unique_ptr<SearchState> started_example_search(RandomSource& random) {
  SequenceSeedSource seeds(1);
  return started_example_search(seeds, random);
}

}  // namespace ondara::testing
