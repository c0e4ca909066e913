// Runs the search a call at a time on 1 to 64 threads: the fast single-thread
// steps on one (fast_steps.h), the batched search on more (batched_search.h).
// Every output byte is the same for every thread count, and between calls
// the whole state, executed flags included, is what as many reference steps
// (reference_step.h) would have left.
#pragma once

#include <cstdint>
#include <memory>

#include "random/random_source.h"
#include "random/seed_source.h"
#include "search/search_state.h"
#include "search/step_rules.h"

namespace ondara {

constexpr int kMaxThreads = 64;

class FastSteps;
class BatchedSearch;

class SearchRunner {
 public:
  // threads from 1 to kMaxThreads (clamped); the worker threads and all
  // buffers are created here, once.
  explicit SearchRunner(int threads);
  ~SearchRunner();
  SearchRunner(const SearchRunner&) = delete;
  SearchRunner& operator=(const SearchRunner&) = delete;

  // Runs search steps until max_steps (at least 1) are done or a step
  // replaces a champion, whichever comes first; state.step counts them. A
  // replacing step is therefore always the last of a call, so the working
  // organism is then the new champion, and the outcome says whether the
  // search completed. Between calls the state is what the same reference
  // steps would have left, but for what every step writes before it reads
  // it (instructions above the count, the generator's buffer, the compiled
  // records of the working organism).
  StepBatch run(SearchState& state, RandomSource& random, SeedSource& seeds, uint64_t max_steps);

  int threads() const { return threads_; }

 private:
  int threads_ = 1;
  std::unique_ptr<FastSteps> fast_;
  std::unique_ptr<BatchedSearch> batched_;
};

}  // namespace ondara
