/*
 * Chooses one of two engines from the clamped thread count and forwards each call to it.
 */
#include "search/search_runner.h"

#include "search/fast_steps.h"
#include "search/parallel/batched_search.h"

namespace ondara {

// A request of 0 becomes 1, and 100 becomes 64.
SearchRunner::SearchRunner(int threads)
    : threads_(threads < 1 ? 1 : (threads > kMaxThreads ? kMaxThreads : threads)) {
  if (threads_ == 1) {
    fast_ = std::make_unique<FastSteps>();
  } else {
    batched_ = std::make_unique<BatchedSearch>(threads_);
  }
}

// Defaulted here because unique_ptr needs both engine types complete to delete them.
SearchRunner::~SearchRunner() = default;

StepBatch SearchRunner::run(SearchState& state, RandomSource& random, SeedSource& seeds,
                            uint64_t max_steps) {
  // A null fast_ means the constructor set batched_.
  if (fast_) return fast_->run(state, random, seeds, max_steps);
  return batched_->run(state, random, seeds, max_steps);
}

}  // namespace ondara
