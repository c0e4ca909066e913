#include "search/parallel/walk_ahead.h"

namespace ondara {

namespace {

// The fewest steps of a walked call that steer the share of walking threads.
constexpr uint64_t kLeastSteeringSteps = 1024;

}  // namespace

WalkAhead::WalkAhead(SegmentChain& chain, int threads)
    : chain_(chain), threads_(threads), walkers_((threads - 1) * 3 / 7) {}

void WalkAhead::start(const SearchState& state, const RandomSource& random, uint64_t max_steps,
                      double draws_per_step) {
  chain_.start(state, random, max_steps, draws_per_step, true);
  handed_ = 0;
}

// The next step of the chain the walking segments follow.
void WalkAhead::next(RandomSource& random, uint32_t& start_state, Derivation& derivation) {
  last_ = chain_.next(random);
  ++handed_;
  start_state = last_.state;
  derivation = last_.derivation;
}

// The segments stop; a call that spent its budget leaves random after the
// last step handed out.
void WalkAhead::end(RandomSource& random, bool replaced) {
  chain_.close();
  if (!replaced) chain_.end_random(random, last_);
}

void WalkAhead::steer(uint64_t steps, std::chrono::steady_clock::duration score_wait) {
  if (steps < kLeastSteeringSteps) return;
  const auto walk_wait = chain_.walk_time();
  if (walk_wait > score_wait + score_wait / 4 && walkers_ < threads_ - 2) {
    ++walkers_;
  } else if (score_wait > walk_wait + walk_wait / 4 && walkers_ > 1) {
    --walkers_;
  }
}

}  // namespace ondara
