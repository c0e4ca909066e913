// Search steps on several threads, with every result byte the same as the
// reference step's.
//
// Scoring draws nothing, so the steps of a call up to its first replacement
// are those of the one-by-one run as long as none of them replaces a
// champion. The worker threads derive and score stretches of them ahead
// (segment_scoring.h), each entering the random stream at its own point;
// the main thread follows the true chain of steps from the call's start,
// deriving and scoring a step itself where no segment recorded it (or
// recorded it on a body it could not know), and takes the segments' steps
// and scores where their chains meet the true one. It commits each step in
// order, folding its executed flags and owed runs in (flag_folding.h), up
// to the first that replaces a champion; what the segments did after it is
// thrown away: the replacement reseeds the random source.
//
// Segments need their chains to meet the true one soon, which they do when
// steps take few draws each. Where the steps so far took many on average
// (long bodies, one step a thousand draws and the next fifteen), chains meet
// late and the segments do much of their work twice; such calls are shared
// the other way instead (walked_search.h): the main thread walks every draw
// and the threads derive and score each step from its start state.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "organism/compiled_program.h"
#include "random/random_source.h"
#include "random/seed_source.h"
#include "search/derivation.h"
#include "search/parallel/flag_folding.h"
#include "search/parallel/segment_scoring.h"
#include "search/parallel/walked_search.h"
#include "search/search_state.h"
#include "search/step_rules.h"

namespace ondara {

// Draws a step takes on average from which a call is shared by walking
// every draw rather than by segments: measured on eight threads over bodies
// of 10 to 20 instructions (41 draws a step; segments faster by a tenth)
// and of 20 to 30 (63 draws; the walk faster by a tenth).
constexpr double kWalkedDrawsPerStep = 52.0;

class BatchedSearch : private StepSource {
 public:
  // threads from 2 to 64: the main thread and threads - 1 workers.
  explicit BatchedSearch(int threads);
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
  // The threads that walked the last call walked ahead by segments (0 when
  // no call was).
  int walking_threads() const { return walkers_; }

 private:
  // One step of the true chain: where it began, what it drew, its score.
  struct ChainStep {
    uint32_t offset = 0;
    uint32_t state = 0;
    Derivation derivation;
    const StepScore* score = nullptr;
  };

  StepBatch run_walked(SearchState& state, RandomSource& random, SeedSource& seeds,
                       uint64_t max_steps);
  void note_draws(uint32_t draws, uint64_t steps);
  void next(RandomSource& random, uint32_t& start_state, Derivation& derivation) override;
  void end(RandomSource& random, bool replaced) override;
  Derivation walk_here(RandomSource& random);
  void start_call(const SearchState& state, const RandomSource& random, uint64_t max_steps,
                  int walkers = 0);
  ChainStep next_step(RandomSource& random);
  bool switch_onto(int t, uint32_t offset);
  void release_before(int t);
  void ensure_true_body();
  Derivation score_here(RandomSource& random, uint32_t offset);
  const CandidateBody& rebuild(const ChainStep& step);
  void end_random(RandomSource& random, const ChainStep& last);

  int threads_ = 2;
  SegmentPool pool_;
  // Made at the first call shared the other way, so that a search that
  // never needs it has neither its threads nor its memory.
  std::unique_ptr<WalkedSearch> walked_;
  // The main thread's own: the program and body it shares with the segments
  // it takes (body: the true chain's body, or one being made).
  CompiledProgram& program_;
  CandidateBody& body_;
  std::unique_ptr<CandidateBody> start_body_;  // the body the call started with
  std::unique_ptr<CandidateBody> scratch_;     // what a walk's generators write
  FoldedFlags folded_;
  FlaggedLists flagged_;
  DerivationInputs inputs_;
  const TargetTable* targets_ = nullptr;
  float bounds_[kPhaseCount] = {};
  uint32_t cycle_limit_ = 0;
  StepScore own_score_;  // the score of a step scored here
  // As the calls so far drew, for spacing segments and for choosing how to
  // share a call.
  double draws_per_step_ = 40.0;
  // A walked call whose chain the segments walk ahead: its segments only
  // walk, the main thread follows them and hands each step to the walked
  // search (last_: the latest of the handed_ steps so far).
  bool walk_only_ = false;
  ChainStep last_;
  uint64_t handed_ = 0;
  // The threads that walk such a call (0: none yet), and how long the main
  // thread of the last one waited for their steps or walked itself.
  int walkers_ = 0;
  std::chrono::steady_clock::duration walk_wait_{};

  // The chain: walked here from own_offset_ (random's draws less base_draws_
  // since the call's start), or followed in segment follow_ from record
  // follow_index_, taken on at switch_offset_.
  uint32_t base_draws_ = 0;
  uint32_t own_offset_ = 0;
  int segments_ = 0;  // segments of this call (0: it is walked here only)
  int follow_ = -1;
  uint32_t follow_index_ = 0;
  uint32_t follow_ready_ = 0;  // records of segment follow_ known to be written
  uint32_t switch_offset_ = 0;
  uint32_t spacing_ = 0;  // draws between the entries of two segments
  // Per slot, the records below begin before the chain, in the segment that
  // holds the slot; segments below freed_ hold none.
  uint32_t scan_[kSegmentSlots] = {};
  int freed_ = 0;

  // The body the true chain's next step keeps: made by the step at
  // creator_ (kNoCreator: the call's starting body) from creator_state_;
  // body_of_ and program_of_ say which body body_ and program_ hold.
  uint32_t creator_ = kNoCreator;
  uint32_t creator_state_ = 0;
  uint32_t body_of_ = 0;
  uint32_t program_of_ = 0;
  bool body_valid_ = false;
  bool program_valid_ = false;
};

}  // namespace ondara
