#include "search/fast_steps.h"

#include "search/derivation.h"
#include "search/phase_fitness.h"

namespace ondara {

// A candidate that only changed instruction 1's expression runs on the
// instructions the program holds already, if the previous candidate of this
// call was loaded; anything else is loaded whole. The flags the runs set are
// added to the working organism's (a loaded program starts with none, so a
// derivation that cleared them drops what was owed). Before a replacement
// copies the flags, and when the call returns, the owed runs are run and the
// texts left as compile all leaves them.
StepBatch FastSteps::run(SearchState& state, RandomSource& random, SeedSource& seeds,
                         uint64_t max_steps) {
  StepBatch batch;
  Organism& organism = state.organism;
  float bounds[kPhaseCount];
  champion_bounds(state.best, bounds);
  bool holds_previous = false;
  auto run = [this](float x) { return program_.run(x); };
  while (batch.steps < max_steps) {
    ++state.step;
    ++batch.steps;
    const Derivation derivation = derive_candidate(state, random);
    StepOutcome outcome = outcome_of(derivation);
    if (derivation.flags_cleared) owed_.count = 0;
    if (holds_previous && !derivation.flags_cleared) {
      program_.reload_first(organism.instructions);
    } else {
      program_.load(organism.instructions, organism.count, organism.cycle_limit);
      holds_previous = true;
    }
    const BoundedScore scored = score_runs_bounded(run, state.targets, bounds);
    const uint32_t count = organism.count < kMaxInstructions ? organism.count : kMaxInstructions;
    for (uint32_t j = 1; j <= count; ++j) organism.instructions[j].executed |= program_.flags()[j];
    if (scored.cut) {
      owe_runs(organism, program_, state.targets, scored.next_x, owed_);
      batch.last = outcome;
      continue;
    }
    outcome.phase = scored.score.phase;
    outcome.error = scored.score.error;
    batch.last = outcome;
    if (!replaces(scored.score, bounds)) continue;
    end_call(state, random, seeds, program_, owed_, true, batch.last);
    return batch;
  }
  end_call(state, random, seeds, program_, owed_, false, batch.last);
  return batch;
}

}  // namespace ondara
