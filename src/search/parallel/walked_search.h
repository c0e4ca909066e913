// Search steps on several threads by walking every draw on the main thread:
// the way the batched search (batched_search.h) shares calls whose steps
// take many draws each, with every result byte the same as the reference
// step's.
//
// Scoring draws nothing, so the main thread walks the draws of the steps
// ahead in step order, assuming that none of them replaces a champion
// (their draws are then those of the one-by-one run), and hands each step's
// start state to the threads through the step ring (step_ring.h); the
// threads, the main one included when it has nothing else to do, derive the
// candidates from them and score them with the early exit; the main thread
// commits them in step order up to the first that replaces a champion. What
// was walked after it is thrown away: the replacement reseeds the random
// source, so the steps after it are walked again from the new seed.
// Executed flags and owed runs are folded in step order (flag_folding.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "random/random_source.h"
#include "random/seed_source.h"
#include "search/parallel/flag_folding.h"
#include "search/parallel/step_ring.h"
#include "search/search_state.h"
#include "search/step_rules.h"

namespace ondara {

// Where the walked search takes the steps of a call from when the main
// thread does not walk them itself: the chain of the call's steps, each
// with its start state and what it drew, as walking from the call's start
// would find them.
class StepSource {
 public:
  virtual ~StepSource() = default;
  // The next step of the chain.
  virtual void next(RandomSource& random, uint32_t& start_state, Derivation& derivation) = 0;
  // The call ends: from now on nothing may read the champions (a
  // replacement rewrites them); for a call that spent its budget (not
  // replaced), random is put in the state after the last step handed out.
  virtual void end(RandomSource& random, bool replaced) = 0;
};

class WalkedSearch {
 public:
  // On the workers of `workers` that score_on assigns (the owner stops them
  // before this goes).
  explicit WalkedSearch(WorkerPool& workers);
  // On a pool of its own: threads from 2 to 64, the main thread and threads
  // - 1 workers, all of them scoring.
  explicit WalkedSearch(int threads);
  WalkedSearch(const WalkedSearch&) = delete;
  WalkedSearch& operator=(const WalkedSearch&) = delete;

  // As FastSteps::run: steps until max_steps (at least 1) are done or one
  // replaces a champion, after which the state is what as many reference
  // steps would have left (instructions above the count and the generator's
  // buffer excepted).
  // With a source, the steps come from it instead of the main thread's
  // own walk.
  StepBatch run(SearchState& state, RandomSource& random, SeedSource& seeds, uint64_t max_steps,
                StepSource* source = nullptr);

  // How long the main thread of the last call had nothing to walk or
  // commit for want of scores, helping to score or waiting for them.
  std::chrono::steady_clock::duration score_wait() const { return score_wait_; }

  // Workers first to last of the pool score this search's candidates.
  void score_on(int first, int last) { ring_.pool().assign(&ring_, first, last); }

  // The steps the last call walked (those after a replacement included)
  // and the draws they took.
  uint64_t walked_steps() const { return derived_; }
  uint32_t walked_draws() const { return walked_draws_; }

 private:
  void start_call(const SearchState& state);
  void walk_burst(SearchState& state, RandomSource& random, uint64_t max_steps);
  uint64_t commit_scored(SearchState& state);
  StepBatch finish_with_replacement(SearchState& state, RandomSource& random, SeedSource& seeds,
                                    uint64_t replacer);
  StepBatch finish_call(SearchState& state, RandomSource& random, SeedSource& seeds);
  StepBatch end_at(SearchState& state, RandomSource& random, SeedSource& seeds, uint64_t last,
                   bool replacing);
  void fold_through(SearchState& state, uint64_t last);
  const CandidateBody& rebuild(uint64_t sequence);
  StepOutcome outcome_at(uint64_t sequence) const;

  StepRing ring_;
  // The main thread's own.
  alignas(64) FoldedFlags folded_;
  DerivationInputs inputs_;                 // the champions and parameters of the call
  FlaggedLists flagged_;                    // the champions' flagged instructions
  std::unique_ptr<CandidateBody> scratch_;  // what the walk's generators write
  uint64_t creator_ = 0;                    // the latest step that rewrote the organism
  uint32_t creator_state_ = 0;              // and its start state
  uint64_t first_ = 0;                      // the call's first sequence number
  uint64_t derived_ = 0;                    // steps of the call walked so far
  uint64_t published_ = 0;                  // and published
  uint64_t committed_ = 0;                  // and committed
  uint32_t first_draw_ = 0;                 // the random source's draws at the call's start
  uint32_t walked_draws_ = 0;               // and those the call's walk took
  StepSource* source_ = nullptr;            // the call's steps, when not walked here
  std::chrono::steady_clock::duration score_wait_{};
};

}  // namespace ondara
