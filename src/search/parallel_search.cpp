#include "search/parallel_search.h"

#include "driver/seeding.h"
#include "organism/interpreter.h"
#include "search/owed_runs.h"
#include "search/phase_fitness.h"

namespace ondara {

namespace {

// Variations 1 to 3 clear the executed flags of instructions 1 to count;
// the fresh start and variation 0 keep them.
bool clears_flags(Variation variation) {
  return variation == Variation::body || variation == Variation::regenerate ||
         variation == Variation::mutate;
}

// The error a candidate must stay below in phase k to replace its champion:
// the champion's error, or 9999999 (no phase at or above it is chosen); an
// empty slot's 100000000 thus counts as 9999999.
void champion_bounds(const BestTable& best, float* bounds) {
  for (int k = 0; k < kPhaseCount; ++k) {
    const float error = best.slots[k].error;
    bounds[k] = error < kFailureValue ? error : kFailureValue;
  }
}

// The end of a step whose candidate beats the champion of its best phase:
// the copy, the reseed and the completion test.
void commit_replacement(SearchState& state, RandomSource& random, SeedSource& seeds,
                        StepOutcome& outcome) {
  replace_champion(state, outcome.phase, outcome.error);
  outcome.replaced = true;
  reseed(state.organism, seeds, random);
  outcome.complete = search_complete(state.best, state.params.fMaximoError);
}

}  // namespace

struct ParallelSearch::Impl {
  int threads = 1;
  OwedRuns owed;

  StepBatch run_one_thread(SearchState& state, RandomSource& random, SeedSource& seeds,
                           uint64_t max_steps);
};

// Step after step on the working organism. The flags that cut-short
// candidates owe are settled before a replacement copies them and before the
// call returns.
StepBatch ParallelSearch::Impl::run_one_thread(SearchState& state, RandomSource& random,
                                               SeedSource& seeds, uint64_t max_steps) {
  StepBatch batch;
  Organism& organism = state.organism;
  float bounds[kPhaseCount];
  champion_bounds(state.best, bounds);
  while (batch.steps < max_steps) {
    ++state.step;
    ++batch.steps;
    StepOutcome outcome = derive_candidate(state, random);
    if (clears_flags(outcome.variation)) owed.count = 0;
    compile_all(organism);
    const BoundedScore score = score_candidate_bounded(organism, state.targets, bounds);
    if (score.cut) {
      outcome.cut_short = true;
      owe_runs(organism, state.targets, score.next_x, owed);
      batch.last = outcome;
      continue;
    }
    outcome.phase = score.score.phase;
    outcome.error = score.score.error;
    batch.last = outcome;
    if (outcome.phase == -1 || !(state.best.slots[outcome.phase].error > outcome.error)) continue;
    settle_owed_runs(organism, state.targets, owed);
    commit_replacement(state, random, seeds, outcome);
    batch.last = outcome;
    return batch;
  }
  settle_owed_runs(organism, state.targets, owed);
  return batch;
}

ParallelSearch::ParallelSearch(int threads) : impl_(std::make_unique<Impl>()) {
  impl_->threads = threads < 1 ? 1 : (threads > kMaxThreads ? kMaxThreads : threads);
}

ParallelSearch::~ParallelSearch() = default;

int ParallelSearch::threads() const {
  return impl_->threads;
}

StepBatch ParallelSearch::run(SearchState& state, RandomSource& random, SeedSource& seeds,
                              uint64_t max_steps) {
  return impl_->run_one_thread(state, random, seeds, max_steps);
}

}  // namespace ondara
