#include "search/step_rules.h"

#include "random/seeding.h"

namespace ondara {

void champion_bounds(const BestTable& best, float* bounds) {
  for (int k = 0; k < kPhaseCount; ++k) bounds[k] = replacement_bound(best.slots[k].error);
}

// Instructions 1 to count with all their fields, flags included.
void replace_champion(SearchState& state, int32_t phase, float error) {
  BestSlot& slot = state.best.slots[phase];
  const Organism& organism = state.organism;
  for (uint32_t j = 1; j <= organism.count; ++j) {
    slot.instructions[j].executed = organism.instructions[j].executed;
    copy_fields(slot.instructions[j], organism.instructions[j]);
  }
  slot.error = error;
  slot.phase = phase;
  slot.count = organism.count;
}

// The reseed follows the copy, so the next step draws from the new seed; the
// completion test runs only here, after a replacement.
void commit_replacement(SearchState& state, RandomSource& random, SeedSource& seeds,
                        StepOutcome& outcome) {
  replace_champion(state, outcome.phase, outcome.error);
  outcome.replaced = true;
  reseed(state.organism.time_stamp, seeds, random);
  outcome.complete = search_complete(state.best, state.params.fMaximoError);
}

void end_call(SearchState& state, RandomSource& random, SeedSource& seeds, CompiledProgram& program,
              OwedRuns& owed, bool replacing, StepOutcome& last) {
  settle_owed_runs(state.organism, program, state.targets, owed);
  normalise_texts(state.organism);
  if (replacing) commit_replacement(state, random, seeds, last);
}

}  // namespace ondara
