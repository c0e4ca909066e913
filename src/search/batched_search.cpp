#include "search/batched_search.h"

#include <cstring>

#include "search/derivation.h"

namespace ondara {

namespace {

// How many candidates the main thread derives before it publishes them.
constexpr uint64_t kBurst = 8;

inline uint32_t usable_count(uint32_t count) {
  return count < kMaxInstructions ? count : kMaxInstructions;
}

}  // namespace

BatchedSearch::BatchedSearch(int threads)
    : ring_(threads), ahead_(std::make_unique<SearchState>()) {}

// The main thread derives ahead on a copy of the state (only what derivation
// reads: parameters, the champions of the slots that can be drawn, the
// working organism and its generator); the first body is the working
// organism, and the flags start as its own.
void BatchedSearch::start_call(const SearchState& state) {
  SearchState& ahead = *ahead_;
  ahead.params = state.params;
  ahead.generation = state.generation;
  for (int k = 0; k < kSlotDraw; ++k) {
    const BestSlot& from = state.best.slots[k];
    BestSlot& to = ahead.best.slots[k];
    to.phase = from.phase;
    to.error = from.error;
    to.count = from.count;
    if (from.phase == -1) continue;
    const uint32_t count = usable_count(from.count);
    for (uint32_t j = 1; j <= count; ++j) to.instructions[j] = from.instructions[j];
  }
  ahead.step = state.step;
  const Organism& working = state.organism;
  Organism& organism = ahead.organism;
  for (int j = 1; j < kInstructionSlots; ++j) organism.instructions[j] = working.instructions[j];
  organism.count = working.count;
  organism.cycle_limit = working.cycle_limit;
  organism.generator = working.generator;
  float bounds[kPhaseCount];
  champion_bounds(state.best, bounds);
  first_ = ring_.start_call(state.targets, working.cycle_limit, bounds);
  ring_.add_body(working, first_);
  folded_.start(working, first_);
  derived_ = 0;
  published_ = 0;
  committed_ = 0;
}

// Derives up to kBurst candidates, as far as the budget, the ring and the
// bodies allow; a body that derivation rewrote is stored as a new body, a
// candidate that kept it carries its own instruction 1 text. A committed
// candidate still to be folded in is folded before its slot is reused (the
// working organism, which the call rewrites at its end, serves as scratch).
void BatchedSearch::derive_burst(SearchState& state, RandomSource& random, uint64_t max_steps) {
  Organism& organism = ahead_->organism;
  for (uint64_t burst = 0;
       burst < kBurst && derived_ < max_steps && derived_ - committed_ < kRingSlots &&
       ring_.body_free(first_ + committed_);
       ++burst) {
    const uint64_t sequence = first_ + derived_;
    if (derived_ >= kRingSlots && sequence - kRingSlots >= folded_.folded_to) {
      fold_through(state, sequence - kRingSlots);
    }
    Candidate& candidate = ring_.candidate(sequence);
    candidate.derivation = derive_candidate(*ahead_, random);
    if (candidate.derivation.flags_cleared) {
      ring_.add_body(organism, sequence);
    } else {
      std::memcpy(candidate.first_text, organism.instructions[1].expression, kExpressionChars);
    }
    candidate.body = ring_.newest_body();
    candidate.count = organism.count;
    ++derived_;
  }
}

// Commits the candidates scored so far in step order, up to and including
// the first that replaces a champion; a committed candidate whose
// derivation cleared the flags starts the flags again. Returns the
// replacing candidate's number, or kNoSequence.
uint64_t BatchedSearch::commit_scored(SearchState& state) {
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
void BatchedSearch::fold_through(SearchState& state, uint64_t last) {
  while (folded_.folded_to <= last) {
    const Candidate& candidate = ring_.candidate(folded_.folded_to);
    const Result& result = ring_.result(folded_.folded_to);
    const uint32_t count = usable_count(candidate.count);
    folded_.fold(result.flags, result.cut, result.next_x, state.targets.iXfin, count,
                 ring_.first_text_of(candidate), [&] {
                   load_working(state.organism, candidate);
                   settle(state.organism, state.targets);
                   return flags_of_organism(state.organism, count);
                 });
  }
}

// The working organism as of candidate: its body's instructions 1 to count
// with its own instruction 1 expression, and the flags folded so far.
void BatchedSearch::load_working(Organism& organism, const Candidate& candidate) const {
  const Body& body = ring_.body_of(candidate);
  const uint32_t count = usable_count(body.count);
  organism.count = body.count;
  for (uint32_t j = 1; j <= count; ++j) organism.instructions[j] = body.instructions[j];
  std::memcpy(organism.instructions[1].expression, ring_.first_text_of(candidate),
              kExpressionChars);
  folded_.apply_to(organism);
}

// Runs the owed runs with the main thread's program, which then holds
// nothing a next candidate could build on.
void BatchedSearch::settle(Organism& organism, const TargetTable& targets) {
  settle_owed_runs(organism, ring_.own_program(), targets, folded_.owed);
  ring_.forget_held();
}

// The outcome of a committed step, as the log wants it.
StepOutcome BatchedSearch::outcome_at(uint64_t sequence) const {
  StepOutcome outcome = outcome_of(ring_.candidate(sequence).derivation);
  const Result& result = ring_.result(sequence);
  if (!result.cut) {
    outcome.phase = result.phase;
    outcome.error = result.error;
  }
  return outcome;
}

// The replacing candidate is the last step of the call: what was derived
// after it is thrown away, and the working organism becomes it, with its
// flags and owed runs, before the replacement is committed.
StepBatch BatchedSearch::finish_with_replacement(SearchState& state, RandomSource& random,
                                                 SeedSource& seeds, uint64_t replacer) {
  ring_.discard_rest();
  fold_through(state, replacer);
  StepBatch batch;
  batch.steps = committed_;
  batch.last = outcome_at(replacer);
  Organism& working = state.organism;
  load_working(working, ring_.candidate(replacer));
  settle(working, state.targets);
  normalise_texts(working);
  commit_replacement(state, random, seeds, batch.last);
  return batch;
}

// The budget is spent without a replacement: the working organism becomes
// the derivation's, with the flags folded in and the owed runs run.
StepBatch BatchedSearch::finish_call(SearchState& state) {
  const uint64_t last = first_ + committed_ - 1;
  fold_through(state, last);
  StepBatch batch;
  batch.steps = committed_;
  batch.last = outcome_at(last);
  Organism& working = state.organism;
  const Organism& ahead = ahead_->organism;
  for (int j = 1; j < kInstructionSlots; ++j) working.instructions[j] = ahead.instructions[j];
  folded_.apply_to(working);
  working.count = ahead.count;
  for (int i = 0; i < kGeneratorBufferChars; ++i)
    working.generator.buffer[i] = ahead.generator.buffer[i];
  settle(working, state.targets);
  normalise_texts(working);
  return batch;
}

// Derives, publishes a burst at a time, commits as far as all are scored,
// and scores when it can do nothing else. The champions do not change
// within a call (a replacement ends it), so the bounds and the derivations
// of every step ahead hold until then.
StepBatch BatchedSearch::run(SearchState& state, RandomSource& random, SeedSource& seeds,
                             uint64_t max_steps) {
  start_call(state);
  while (committed_ < max_steps) {
    const uint64_t derived_before = derived_;
    derive_burst(state, random, max_steps);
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
    if (!progressed && !ring_.help_score()) ring_.wait_for_scores(first_ + committed_);
  }
  return finish_call(state);
}

}  // namespace ondara
