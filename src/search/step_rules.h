// The rules of a search step that every way of running steps shares (the
// reference step, the fast single-thread steps, the batched search on
// several threads): which scored candidate replaces a champion, what a
// replacement commits, and what a step reports.
//
// A candidate replaces the champion of its best phase p when its error is
// below replacement_bound(champion's error of p): strictly below the
// champion (an equal error does not replace) and below 9999999 (scoring
// never chooses a phase at or above it, so an empty slot's 100000000 counts
// as 9999999). The same bounds, one per phase, are what the early exit of
// scoring compares each running error with.
//
// After a replacement the working organism's texts must be as compile all
// leaves them (cut at the field, normalised): paths that compile copies call
// normalise_texts (organism.h) before committing.
#pragma once

#include <cstdint>

#include "organism/compiled_program.h"
#include "organism/interpreter.h"
#include "random/random_source.h"
#include "random/seed_source.h"
#include "search/best_table.h"
#include "search/derivation.h"
#include "search/owed_runs.h"
#include "search/phase_fitness.h"
#include "search/search_state.h"

namespace ondara {

// What one step did, as the driver and the log want it.
struct StepOutcome {
  int slot = 0;
  Variation variation = Variation::fresh;
  bool replaced = false;
  int32_t phase = -1;  // the candidate's best phase, when scored to the end
  float error = 0.0f;  // the candidate's best error, when scored to the end
  bool complete = false;
};

// What a call of several steps did.
struct StepBatch {
  uint64_t steps = 0;  // steps done by the call
  StepOutcome last;    // the outcome of the last of them
};

// The outcome of a step before its candidate is scored.
inline StepOutcome outcome_of(const Derivation& derivation) {
  StepOutcome outcome;
  outcome.slot = derivation.slot;
  outcome.variation = derivation.variation;
  return outcome;
}

// The error a candidate must stay below to replace a champion with
// champion_error: that error, or 9999999 when it is larger (an empty slot).
inline float replacement_bound(float champion_error) {
  return champion_error < kFailureValue ? champion_error : kFailureValue;
}

// replacement_bound of each of the nine phases' champions.
void champion_bounds(const BestTable& best, float* bounds);

// Whether a candidate scored to the end replaces the champion of its best
// phase, bounds from champion_bounds; a candidate without a phase (-1) never
// does, nor one whose error is NaN.
inline bool replaces(const PhaseScore& score, const float* bounds) {
  return score.phase != -1 && score.error < bounds[score.phase];
}

// Copies the working organism's instructions 1 to count, with all their
// fields, flags included, into slot phase as its champion with error.
void replace_champion(SearchState& state, int32_t phase, float error);

// The end of a step whose candidate (outcome.phase, outcome.error) replaces
// a champion: the copy, the reseed and the completion test; outcome says
// replaced and whether the search is complete.
void commit_replacement(SearchState& state, RandomSource& random, SeedSource& seeds,
                        StepOutcome& outcome);

// The end of every call, whichever way its steps ran, once the working
// organism is the last step's candidate with the flags that step and those
// since the last clearing set: the runs owed to those flags are run with
// program (which then holds the last owed text), the texts are left as
// compile all leaves them, and when that step replaces a champion
// (replacing; last holds its phase and error) the replacement is committed.
// The settling comes first so that the champion gets every flag.
void end_call(SearchState& state, RandomSource& random, SeedSource& seeds, CompiledProgram& program,
              OwedRuns& owed, bool replacing, StepOutcome& last);

}  // namespace ondara
