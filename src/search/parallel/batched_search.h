// Search steps on several threads, with every result byte the same as the
// reference step's.
//
// Scoring draws nothing, so the steps of a call up to its first replacement
// are those of the one-by-one run as long as none of them replaces a
// champion. The workers of one pool (worker_pool.h) derive and score
// stretches of them ahead (segment_scoring.h), each entering the random
// stream at its own point; the main thread follows the true chain of steps
// from the call's start (segment_chain.h), deriving and scoring a step
// itself where no segment recorded it (or recorded it on a body it could not
// know), and takes the segments' steps and scores where their chains meet
// the true one. It commits each step in
// order, folding its executed flags and owed runs in (flag_folding.h), up
// to the first that replaces a champion; what the segments did after it is
// thrown away: the replacement reseeds the random source.
//
// Segments need their chains to meet the true one soon, which they do when
// steps take few draws each. Where the steps so far took many on average
// (long bodies, one step a thousand draws and the next fifteen), chains meet
// late and the segments do much of their work twice; such calls are shared
// the other way instead (walked_search.h): the main thread walks every draw
// and the workers derive and score each step from its start state; on
// eight threads or more some of the same workers walk ahead for the main
// thread (walk_ahead.h).
#pragma once

#include <cstdint>
#include <memory>

#include "random/random_source.h"
#include "random/seed_source.h"
#include "search/parallel/flag_folding.h"
#include "search/parallel/segment_chain.h"
#include "search/parallel/segment_scoring.h"
#include "search/parallel/walk_ahead.h"
#include "search/parallel/walked_search.h"
#include "search/parallel/worker_pool.h"
#include "search/search_state.h"
#include "search/step_rules.h"

namespace ondara {

// Draws a step takes on average from which a call is shared by walking
// every draw rather than by segments: measured on eight threads over bodies
// of 10 to 20 instructions (41 draws a step; segments faster by a tenth)
// and of 20 to 30 (63 draws; the walk faster by a tenth).
constexpr double kWalkedDrawsPerStep = 52.0;

class BatchedSearch {
 public:
  // threads from 2 to 64: the main thread and one pool of threads - 1
  // workers, which the segments and the walked search share.
  explicit BatchedSearch(int threads);
  ~BatchedSearch();
  BatchedSearch(const BatchedSearch&) = delete;
  BatchedSearch& operator=(const BatchedSearch&) = delete;

  // As FastSteps::run: steps until max_steps (at least 1) are done or one
  // replaces a champion, after which the state is what as many reference
  // steps would have left (instructions above the count and the generator's
  // buffer excepted).
  StepBatch run(SearchState& state, RandomSource& random, SeedSource& seeds, uint64_t max_steps);

  // Whether the next call is shared by walking every draw rather than by
  // segments: the steps of the calls so far took many draws on average.
  bool walks() const { return draws_per_step_ >= kWalkedDrawsPerStep; }
  // The workers that walked the last call walked ahead by segments (0 when
  // no call was).
  int walking_threads() const { return walk_ahead_ ? walk_ahead_->walkers() : 0; }

 private:
  StepBatch run_segmented(SearchState& state, RandomSource& random, SeedSource& seeds,
                          uint64_t max_steps);
  StepBatch run_walked(SearchState& state, RandomSource& random, SeedSource& seeds,
                       uint64_t max_steps);
  void note_draws(uint32_t draws, uint64_t steps);

  int threads_ = 2;
  // The workers, stopped first when the search goes, before the work they
  // take from.
  std::unique_ptr<WorkerPool> workers_;
  SegmentPool segments_;
  SegmentChain chain_;
  FoldedFlags folded_;
  // Made at the first call shared the other way (and walked ahead), so that
  // a search that never needs them has none of their memory.
  std::unique_ptr<WalkedSearch> walked_;
  std::unique_ptr<WalkAhead> walk_ahead_;
  // As the calls so far drew, for spacing segments and for choosing how to
  // share a call.
  double draws_per_step_ = 40.0;
};

}  // namespace ondara
