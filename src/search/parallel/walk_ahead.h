// The walk ahead of a walked call (walked_search.h) on eight threads or
// more: some workers walk the chain ahead in segments that only walk, the
// main thread follows their chain (segment_chain.h) and hands each step to
// the walked search, whose ring the other workers score. Walking a step
// costs about what deriving and scoring it do, and where chains meet late
// the walkers walk some steps twice; after each call long enough to tell,
// one worker moves to the side the main thread waited for clearly longer.
#pragma once

#include <chrono>
#include <cstdint>

#include "random/random_source.h"
#include "search/derivation.h"
#include "search/parallel/segment_chain.h"
#include "search/parallel/walked_search.h"
#include "search/search_state.h"

namespace ondara {

class WalkAhead final : public StepSource {
 public:
  // On chain, whose segments workers 1 to walkers() of a pool of `threads`
  // (at least 3) take.
  WalkAhead(SegmentChain& chain, int threads);

  // The workers that walk in the next call: three sevenths of them at
  // first, then as steer moved them, at least one on each side.
  int walkers() const { return walkers_; }

  // Prepares a call of up to max_steps steps from state and random at its
  // start, segments spaced by the draws a step took so far.
  void start(const SearchState& state, const RandomSource& random, uint64_t max_steps,
             double draws_per_step);
  void next(RandomSource& random, uint32_t& start_state, Derivation& derivation) override;
  void end(RandomSource& random, bool replaced) override;

  // The steps handed out before the last one and the draws they took.
  uint64_t steps_before_last() const { return handed_ > 0 ? handed_ - 1 : 0; }
  uint32_t draws_before_last() const { return last_.offset; }

  // After a call of `steps` steps whose main thread waited score_wait for
  // scores: one walker more or less when it waited clearly longer for steps
  // to hand on or for scores (a short call, mostly its start when the
  // walks have only begun, tells little).
  void steer(uint64_t steps, std::chrono::steady_clock::duration score_wait);

 private:
  SegmentChain& chain_;
  int threads_;
  int walkers_;
  ChainStep last_;  // the latest step handed out
  uint64_t handed_ = 0;
};

}  // namespace ondara
