// The true chain of a call's steps, followed through the records of the
// segments that threads derive ahead (segment_scoring.h): the main thread
// takes a segment's steps where its chain meets the true one, and walks or
// derives and scores a step itself where no segment recorded it.
//
// In a scored chain (the batched search's) the segments score too, and a
// step's score is taken from its record when the step that made its body
// lies on the true chain, else it is derived and scored here; the first
// stretch of the call is the main thread's own. In a walked chain (the walk
// ahead of a walked call, walk_ahead.h) the segments only walk, and every
// step comes without a score.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "organism/compiled_program.h"
#include "random/random_source.h"
#include "search/derivation.h"
#include "search/parallel/segment_scoring.h"
#include "search/parallel/step_score.h"
#include "search/search_state.h"

namespace ondara {

// The fewest steps of a call worth splitting into segments.
constexpr uint64_t kLeastSegmentedCall = 256;

// One step of the true chain: where it began, what it drew and, in a scored
// chain, its score.
struct ChainStep {
  uint32_t offset = 0;
  uint32_t state = 0;
  Derivation derivation;
  const StepScore* score = nullptr;
};

class SegmentChain {
 public:
  // On the segments of `segments` (which the caller's workers take) and its
  // main thread's program and body.
  explicit SegmentChain(SegmentPool& segments);
  SegmentChain(const SegmentChain&) = delete;
  SegmentChain& operator=(const SegmentChain&) = delete;

  // Prepares a call from state and random (at the call's start) of up to
  // max_steps steps, spacing segments by the draws a step took on average
  // so far; walked: the segments only walk. A call too short for segments
  // is followed here alone.
  void start(const SearchState& state, const RandomSource& random, uint64_t max_steps,
             double draws_per_step, bool walked);
  // The next step of the true chain, random left after it when it was
  // walked or derived here.
  ChainStep next(RandomSource& random);
  // Step, now committed, rewrote the organism: the steps after it build on
  // its body.
  void made_body(const ChainStep& step) {
    creator_ = step.offset;
    creator_state_ = step.state;
  }
  // Step did not replace a champion: a segment's replacing step that the
  // chain passed was not the call's.
  void passed(const ChainStep& step) {
    if (segments_ > 0 && step.offset >= segments_of_.cutoff()) segments_of_.clear_cutoff();
  }
  // The body of step derived again on the true body; the main thread's
  // program is then free (for settling owed runs).
  const CandidateBody& rebuild(const ChainStep& step);
  // The main thread's program.
  CompiledProgram& program() { return program_; }
  // Stops the segments (the call ends).
  void close() { segments_of_.close(); }
  // After close, for a call that spent its budget: random put in the state
  // after the last step.
  void end_random(RandomSource& random, const ChainStep& last);
  // The draws from the call's start to the step walked or derived here next.
  uint32_t offset() const { return own_offset_; }
  // How long the main thread of a walked chain waited for segments' steps
  // or walked itself, since start.
  std::chrono::steady_clock::duration walk_time() const { return walk_time_; }

 private:
  bool switch_onto(int t, uint32_t offset);
  void release_before(int t);
  void ensure_true_body();
  Derivation score_here(RandomSource& random, uint32_t offset);
  Derivation walk_here(RandomSource& random);

  SegmentPool& segments_of_;
  // The main thread's own: the program and body it shares with the segments
  // it takes (body: the true chain's body, or one being made).
  CompiledProgram& program_;
  CandidateBody& body_;
  std::unique_ptr<CandidateBody> start_body_;  // the body the call started with
  std::unique_ptr<CandidateBody> scratch_;     // what a walk's generators write
  FlaggedLists flagged_;
  DerivationInputs inputs_;
  const TargetTable* targets_ = nullptr;
  float bounds_[kPhaseCount] = {};
  uint32_t cycle_limit_ = 0;
  StepScore own_score_;  // the score of a step scored here
  bool walked_ = false;
  std::chrono::steady_clock::duration walk_time_{};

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
