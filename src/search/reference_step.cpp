#include "search/reference_step.h"

#include "search/derivation.h"
#include "search/phase_fitness.h"

namespace ondara {

// Only the champion of the candidate's own best phase is challenged (it may
// be another slot than the one drawn).
StepOutcome reference_step(SearchState& state, RandomSource& random, SeedSource& seeds) {
  ++state.step;
  StepOutcome outcome = outcome_of(derive_candidate(state, random));
  compile_all(state.organism);
  const PhaseScore score = score_candidate(state.organism, state.targets);
  outcome.phase = score.phase;
  outcome.error = score.error;
  float bounds[kPhaseCount];
  champion_bounds(state.best, bounds);
  if (replaces(score, bounds)) commit_replacement(state, random, seeds, outcome);
  return outcome;
}

}  // namespace ondara
