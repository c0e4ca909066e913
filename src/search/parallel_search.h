// Search steps run fast and, with several threads, in parallel, with every
// result byte the same as step after step with search_step.
//
// Each step's candidate is scored with the early exit (a candidate that can
// no longer replace a champion is not run for the remaining X; the runs it
// owes the executed flags are run when the flags are next read). With more
// than one thread the main thread derives the candidates of the steps ahead
// in step order, assuming that none of them replaces a champion (scoring
// draws nothing, so their draws are those of the sequential run), the
// threads score them, and the main thread commits them in step order up to
// the first that replaces a champion. What was derived after it is thrown
// away: the replacement reseeds the random source, so the steps after it are
// derived again from the new seed.
#pragma once

#include <cstdint>
#include <memory>

#include "random/random_source.h"
#include "random/seed_source.h"
#include "search/search_state.h"
#include "search/search_step.h"

namespace ondara {

constexpr int kMaxThreads = 64;

struct StepBatch {
  uint64_t steps = 0;  // steps done by the call
  StepOutcome last;    // the outcome of the last of them
};

class ParallelSearch {
 public:
  // threads from 1 to kMaxThreads (clamped); the worker threads and all
  // buffers are created here, once.
  explicit ParallelSearch(int threads);
  ~ParallelSearch();
  ParallelSearch(const ParallelSearch&) = delete;
  ParallelSearch& operator=(const ParallelSearch&) = delete;

  // Runs search steps until max_steps (at least 1) are done or a step
  // replaces a champion, whichever comes first; state.step counts them. A
  // replacing step is therefore always the last of a call, so the working
  // organism is then the new champion, and the outcome says whether the
  // search completed. Between calls the whole state, executed flags
  // included, is what the same steps of search_step would have left.
  StepBatch run(SearchState& state, RandomSource& random, SeedSource& seeds, uint64_t max_steps);

  int threads() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// How many steps to ask of one call so that calls last about kCallSeconds,
// whatever a step costs: the loop around the calls (signals, bounds,
// progress, checkpoints) then runs every few milliseconds. The budget starts
// at 16, doubles after a call that was quick for its steps and halves after
// a slow one, between 1 and kMaxStepsPerCall.
class CallBudget {
 public:
  static constexpr double kCallSeconds = 0.004;
  static constexpr uint64_t kMaxStepsPerCall = 4096;

  // The budget for the next call, at most remaining (remaining >= 1).
  uint64_t steps(uint64_t remaining) const { return remaining < steps_ ? remaining : steps_; }

  // After a call that did `done` steps (at least 1) in `seconds`.
  void took(double seconds, uint64_t done);

 private:
  uint64_t steps_ = 16;
};

}  // namespace ondara
