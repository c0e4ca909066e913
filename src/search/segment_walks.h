// Walks of the random stream ahead of the main thread, so that on several
// threads the walk of the draws (derivation.h) is no longer one thread's
// work alone.
//
// The draws of a call form one chain of steps from its start: where a step
// begins depends on how many draws every step before it took. A segment
// walk enters the stream at a fixed number of draws past the call's start
// (stream_jump), takes that point for the start of a step and walks steps
// from there, recording where each began (its draw offset from the call's
// start and the random state there) and what it drew. The point is most
// likely not where a true step begins, so its first steps are not the
// call's; but as soon as one of its steps begins at the same offset as a
// true step, the two walks are in the same state over the same champions,
// and every step the segment recorded from there on is the call's own. Walks
// entered at random points meet the true chain after a few dozen steps.
//
// The main thread follows the true chain: from the call's start it walks
// itself, and wherever a recorded step of a segment begins at the offset
// where its own next step begins, it takes that segment's records instead of
// walking; following a segment, it moves on to the next segment at the first
// offset both share. Where no record is there yet, it walks on itself. So
// every step it takes is one the one-by-one run takes, whatever the segments
// did.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "search/derivation.h"

namespace ondara {

// One recorded step: where it began and what it drew.
struct WalkedStep {
  uint32_t offset = 0;  // draws from the call's start to the step's first draw
  uint32_t state = 0;   // the random state there
  Derivation derivation;
};

constexpr int kSegmentSlots = 32;    // segments of one call, at most
constexpr int kSegmentSteps = 1024;  // steps one segment records, at most

// A segment: where it enters the stream and where it stops, its records and
// how many are written. Once finished, steps[ready] holds the offset and
// state after its last step (its derivation unused).
struct alignas(64) Segment {
  uint32_t first_offset = 0;
  uint32_t start_state = 0;
  uint32_t end_offset = 0;  // a step beginning at or after it is not walked
  alignas(64) std::atomic<uint32_t> ready{0};
  std::atomic<bool> finished{false};
  alignas(64) WalkedStep steps[kSegmentSteps + 1];
};

class SegmentWalks {
 public:
  SegmentWalks();

  // Opens segments 1 to count - 1 of a call that starts in state start:
  // segment t enters spacing * t draws past it and stops at spacing * (t + 1)
  // + overlap, over the champions and lists given (which must stay as they
  // are until close), with the generator's table. Segment 0 is the main
  // thread's own walk and is not opened. No walk may be open.
  void open(const DerivationInputs& inputs, const FlaggedLists& lists,
            const PossibilityTable& table, uint32_t start, uint32_t spacing, uint32_t overlap,
            int count);
  // Whether a segment is open that no thread took yet.
  bool available() const {
    return !closed_.load() && next_.load() < count_.load();
  }
  // A worker takes the next segment nobody took and walks it to its end in
  // scratch (whose generator's table is set here); false when there was none.
  bool walk_one(CandidateBody& scratch);
  // Stops every walk and returns once no thread walks any more.
  void close();

  int count() const { return count_.load(std::memory_order_relaxed); }
  const Segment& segment(int t) const { return segments_[t]; }

 private:
  std::unique_ptr<Segment[]> segments_;
  DerivationInputs inputs_;
  const FlaggedLists* lists_ = nullptr;
  PossibilityTable table_;
  alignas(64) std::atomic<int> count_{0};
  std::atomic<int> next_{1};
  std::atomic<bool> closed_{true};
  alignas(64) std::atomic<int> walking_{0};
};

// How the main thread moves along the true chain of a call's steps, taking
// recorded steps where it can and walking itself elsewhere.
class ChainFollower {
 public:
  // A call starting with random in its start state.
  void start(const RandomSource& random);
  // The next step of the chain into step: taken from a segment (random
  // untouched) or walked in random; false when a segment holds the step but
  // its record is not written yet (try again later).
  bool next(const SegmentWalks& walks, const DerivationInputs& inputs, const FlaggedLists& lists,
            CandidateBody& scratch, RandomSource& random, WalkedStep& step);
  // Puts random in the state after the last step taken (walking that step
  // again if no record says where it ends).
  void finish(const SegmentWalks& walks, const DerivationInputs& inputs,
              const FlaggedLists& lists, CandidateBody& scratch, RandomSource& random);

  // Steps taken from segments and walked here, for measurements.
  uint64_t taken() const { return taken_; }
  uint64_t walked() const { return walked_; }
  // Offset of the boundary reached, once finished.
  uint32_t offset() const { return own_offset_; }

 private:
  // Tries of a record not yet written before the main thread walks on itself.
  static constexpr int kPatience = 32;

  bool take_from(const SegmentWalks& walks, RandomSource& random, WalkedStep& step);
  void leave(const DerivationInputs& inputs, const FlaggedLists& lists, CandidateBody& scratch,
             RandomSource& random);
  bool switch_onto(const SegmentWalks& walks, int t, uint32_t offset);

  uint32_t base_draws_ = 0;  // random.draws() at the call's start less what the walk skipped
  uint32_t own_offset_ = 0;  // where the next step begins, while walking here
  int follow_ = -1;          // the segment followed, or -1
  int stalls_ = 0;           // tries in a row that found no record
  uint32_t follow_index_ = 0;
  uint32_t scan_[kSegmentSlots] = {};  // per segment, records below are before the chain
  WalkedStep last_;                    // the last step taken
  bool any_ = false;
  uint64_t taken_ = 0;
  uint64_t walked_ = 0;
};

}  // namespace ondara
