#include "search/parallel/walked_search.h"

#include <chrono>

#include "search/derivation.h"

namespace ondara {

namespace {

// How many candidates the main thread walks before it publishes them.
constexpr uint64_t kBurst = 8;

}  // namespace

WalkedSearch::WalkedSearch(WorkerPool& workers)
    : ring_(workers), scratch_(std::make_unique<CandidateBody>()) {}

WalkedSearch::WalkedSearch(int threads)
    : ring_(threads), scratch_(std::make_unique<CandidateBody>()) {}

// The walk reads the champions in place (nothing changes them while the
// call runs) and their flagged instructions, listed once; the first body is
// the working organism's, and the flags start as its own.
void WalkedSearch::start_call(const SearchState& state) {
  inputs_ = DerivationInputs{&state.best, &state.params, &state.generation};
  list_flagged(state.best, flagged_);
  const Organism& working = state.organism;
  scratch_->generator.table = working.generator.table;
  float bounds[kPhaseCount];
  champion_bounds(state.best, bounds);
  first_ = ring_.start_call(state.targets, bounds, inputs_, working);
  creator_ = first_ - 1;
  creator_state_ = 0;
  folded_.start(working, first_);
  derived_ = 0;
  published_ = 0;
  committed_ = 0;
}

// Walks up to kBurst steps, as far as the budget and the ring allow, writing
// each one's start state, what it drew and the creator of its body. A
// committed candidate still to be folded in is folded before its slot is
// reused (the working organism, which the call rewrites at its end, serves
// as scratch).
void WalkedSearch::walk_burst(SearchState& state, RandomSource& random, uint64_t max_steps) {
  for (uint64_t burst = 0;
       burst < kBurst && derived_ < max_steps && derived_ - committed_ < kRingSlots; ++burst) {
    const uint64_t sequence = first_ + derived_;
    if (derived_ >= kRingSlots && sequence - kRingSlots >= folded_.folded_to) {
      fold_through(state, sequence - kRingSlots);
    }
    Candidate& candidate = ring_.candidate(sequence);
    uint32_t start_state = random.state();
    if (source_ != nullptr) {
      source_->next(random, start_state, candidate.derivation);
    } else {
      walk_candidate(inputs_, flagged_, *scratch_, random, candidate.derivation);
    }
    candidate.start_state = start_state;
    if (candidate.derivation.flags_cleared) {
      creator_ = sequence;
      creator_state_ = start_state;
    }
    candidate.creator = creator_;
    candidate.creator_state = creator_state_;
    ++derived_;
  }
}

// Commits the candidates scored so far in step order, up to and including
// the first that replaces a champion; a committed candidate whose
// derivation cleared the flags starts the flags again. Returns the
// replacing candidate's number, or kNoSequence.
uint64_t WalkedSearch::commit_scored(SearchState& state) {
  uint64_t end = ring_.scored_below();
  if (end > first_ + derived_) end = first_ + derived_;
  const uint64_t replacer = ring_.first_replacer();
  const bool replacing = replacer < end;
  if (replacing) end = replacer + 1;
  for (uint64_t sequence = first_ + committed_; sequence < end; ++sequence) {
    if (ring_.candidate(sequence).derivation.flags_cleared) folded_.restart(sequence);
  }
  if (end > first_ + committed_) {
    state.step += end - (first_ + committed_);
    committed_ = end - first_;
  }
  return replacing ? replacer : kNoSequence;
}

// Folds the candidates from folded_to to last into the flags and owed runs,
// in step order, as committing them one by one would.
void WalkedSearch::fold_through(SearchState& state, uint64_t last) {
  while (folded_.folded_to <= last) {
    const uint64_t sequence = folded_.folded_to;
    folded_.fold(ring_.result(sequence), state.targets, state.organism, ring_.own_program(),
                 [&]() -> const CandidateBody& { return rebuild(sequence); });
  }
}

// Candidate `sequence` derived again into the main thread's body; its
// program is then free for settling owed runs.
const CandidateBody& WalkedSearch::rebuild(uint64_t sequence) {
  const CandidateBody& body = ring_.rebuild(sequence);
  ring_.forget_held();
  return body;
}

// The outcome of a committed step, as the log wants it.
StepOutcome WalkedSearch::outcome_at(uint64_t sequence) const {
  StepOutcome outcome = outcome_of(ring_.candidate(sequence).derivation);
  const StepScore& result = ring_.result(sequence);
  if (!result.cut) {
    outcome.phase = result.phase;
    outcome.error = result.error;
  }
  return outcome;
}

// Ends the call at candidate `last`: the flags folded in through it, then
// the end of every call on its candidate, which commits the replacement
// when `last` replaces a champion (replacing).
StepBatch WalkedSearch::end_at(SearchState& state, RandomSource& random, SeedSource& seeds,
                               uint64_t last, bool replacing) {
  fold_through(state, last);
  StepBatch batch;
  batch.steps = committed_;
  batch.last = outcome_at(last);
  folded_.end_call(
      state, random, seeds, ring_.own_program(),
      [&]() -> const CandidateBody& { return rebuild(last); }, replacing, batch.last);
  return batch;
}

// The replacing candidate is the last step of the call: what was derived
// after it is thrown away, and the working organism becomes it before the
// replacement is committed.
StepBatch WalkedSearch::finish_with_replacement(SearchState& state, RandomSource& random,
                                                SeedSource& seeds, uint64_t replacer) {
  ring_.discard_rest();
  walked_draws_ = random.draws() - first_draw_;
  if (source_ != nullptr) source_->end(random, true);
  return end_at(state, random, seeds, replacer, true);
}

// The budget is spent without a replacement: the working organism becomes
// the last step's candidate.
StepBatch WalkedSearch::finish_call(SearchState& state, RandomSource& random, SeedSource& seeds) {
  return end_at(state, random, seeds, first_ + committed_ - 1, false);
}

// Walks, publishes a burst at a time, commits as far as all are scored,
// and scores when it can do nothing else. The champions do not change
// within a call (a replacement ends it), so the bounds and the walks of
// every step ahead hold until then.
StepBatch WalkedSearch::run(SearchState& state, RandomSource& random, SeedSource& seeds,
                            uint64_t max_steps, StepSource* source) {
  source_ = source;
  score_wait_ = {};
  start_call(state);
  first_draw_ = random.draws();
  while (committed_ < max_steps) {
    const uint64_t derived_before = derived_;
    walk_burst(state, random, max_steps);
    if (derived_ > published_) {
      published_ = derived_;
      ring_.publish(first_ + published_);
    }
    bool progressed = derived_ > derived_before;
    if (committed_ < derived_) {
      const uint64_t committed_before = committed_;
      const uint64_t replacer = commit_scored(state);
      progressed |= committed_ > committed_before;
      if (replacer != kNoSequence) return finish_with_replacement(state, random, seeds, replacer);
    }
    if (!progressed) {
      const auto began = std::chrono::steady_clock::now();
      if (!ring_.help_score()) ring_.wait_for_scores(first_ + committed_);
      score_wait_ += std::chrono::steady_clock::now() - began;
    }
  }
  walked_draws_ = random.draws() - first_draw_;
  if (source_ != nullptr) source_->end(random, false);
  return finish_call(state, random, seeds);
}

}  // namespace ondara
