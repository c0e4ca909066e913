// The reference step: one search step written as plainly as it is defined,
// compiling the whole candidate and scoring every X. The program runs the
// faster paths (search_runner.h); this one is the oracle the tests, the
// fuzz target and the benchmarks compare them with.
#pragma once

#include "random/random_source.h"
#include "random/seed_source.h"
#include "search/search_state.h"
#include "search/step_rules.h"

namespace ondara {

// Derives a candidate, compiles it, scores it against the nine phases and,
// if it replaces the champion of its best phase, commits the replacement
// (copy, reseed, completion test). state.step counts the step.
StepOutcome reference_step(SearchState& state, RandomSource& random, SeedSource& seeds);

}  // namespace ondara
