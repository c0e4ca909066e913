// Stretches of a call's steps derived and scored ahead by worker threads,
// so that on several threads both the walk of the draws and the scoring are
// shared out.
//
// The draws of a call form one chain of steps from its start: where a step
// begins depends on how many draws every step before it took. A segment
// enters the stream at a fixed number of draws past the call's start
// (stream_jump), takes that point for the start of a step and derives and
// scores steps from there, recording for each where it began (its draw
// offset from the call's start and the random state there), what it drew
// and its score. The point is most likely not where a true step begins, so
// its first steps are not the call's; but as soon as one of its steps begins
// at the same offset as a true step, the two are in the same state over the
// same champions, and every step it recorded from there on is the call's
// own. Chains entered at random points meet the true one after a few dozen
// steps.
//
// A step that keeps its body (derivation.h) builds on the body of the
// latest step before it that rewrote the organism. A segment knows that body
// only from its first such step on, so it scores nothing before it, and it
// notes for each step where the step that made its body began: the score is
// the call's own only if that step lies on the true chain too.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "organism/compiled_program.h"
#include "random/random_source.h"
#include "search/derivation.h"
#include "search/parallel/flag_folding.h"
#include "search/parallel/step_score.h"
#include "search/parallel/worker_pool.h"
#include "search/phase_fitness.h"
#include "search/target_table.h"

namespace ondara {

constexpr uint32_t kNoCreator = ~uint32_t{0};

// One recorded step: where it began, what it drew and, when its body is
// known, where the step that made that body began and the score.
struct ScoredStep {
  uint32_t offset = 0;  // draws from the call's start to the step's first draw
  uint32_t state = 0;   // the random state there
  Derivation derivation;
  uint32_t creator_offset = kNoCreator;  // kNoCreator: not scored
  StepScore score;
};

// A call's segments take their records from a ring of kSegmentSlots slots:
// segment t from slot t % kSegmentSlots, once the main thread is done with
// the segment that held it before (release_below), so that a call of many
// segments needs no more memory than one of a few.
constexpr int kSegmentSlots = 32;
constexpr int kSegmentsPerCall = 512;  // segments of one call, at most
constexpr int kSegmentSteps = 384;     // steps one segment records, at most

// A segment: where it enters the stream and where it stops, its records
// (kSegmentSteps + 1 of them) and how many are written. Once finished,
// steps[ready] holds the offset and state after its last step (nothing else
// of it is used).
struct alignas(64) Segment {
  uint32_t first_offset = 0;
  uint32_t start_state = 0;
  uint32_t end_offset = 0;  // the last segment derives no step beginning at or after it
  ScoredStep* steps = nullptr;
  alignas(64) std::atomic<uint32_t> ready{0};
  std::atomic<bool> finished{false};
  // Its records go on from the end of the segment before, in the same walk
  // (set before that segment shows itself finished), rather than from its
  // own entry.
  std::atomic<bool> continues{false};
};

// A thread's program and body for deriving and scoring.
struct SegmentWorker {
  CompiledProgram program;
  CandidateBody body;
};

// What stays the same for a whole call.
struct CallSetup {
  DerivationInputs inputs;
  const FlaggedLists* lists = nullptr;  // of the champions of inputs
  const PossibilityTable* table = nullptr;
  const TargetTable* targets = nullptr;
  const float* bounds = nullptr;  // champion_bounds, nine values
  uint32_t cycle_limit = 0;
  uint32_t start_state = 0;                   // the random state at the call's start
  const CandidateBody* start_body = nullptr;  // the body the call starts with
  uint32_t spacing = 0;                       // draws between the entries of two segments
  uint32_t overlap = 0;                       // draws the last segment goes on past the next entry
  uint32_t overlap_steps = 0;                 // steps any other may go on into the next one's
  uint32_t walk_first = 0;                    // steps a segment only walks before it scores
  int count = 0;                              // segments, the first entering at the call's start
  // Segments only walk: they record where each step begins and what it
  // drew, never a score, and stop at the first step the next one recorded.
  bool walk_only = false;
  // Segment 0 is the main thread's own: nobody takes it, it records nothing
  // and counts as finished from the start.
  bool main_first = false;
};

// The segments of a call, which the workers of a pool assigned to them and
// the main thread derive and score.
class SegmentPool final : public PoolWork {
 public:
  // On the workers of `workers` that are assigned to this (the owner
  // assigns them), with a program and body for each and one for the main
  // thread. The owner stops the pool's workers before this goes.
  explicit SegmentPool(WorkerPool& workers);
  // On a pool of its own of threads - 1 workers (threads from 1 to 64), all
  // assigned to this.
  explicit SegmentPool(int threads);
  ~SegmentPool();
  SegmentPool(const SegmentPool&) = delete;
  SegmentPool& operator=(const SegmentPool&) = delete;

  // Opens segments 0 to setup.count - 1 (at most kSegmentsPerCall): segment
  // t enters t * spacing draws past the start and stops at most
  // overlap_steps steps into the next one's (the last at (t + 1) * spacing +
  // overlap); segment 0 builds on the starting body. The first kSegmentSlots
  // have their slots at once, the others as release_below frees them. What
  // setup points to must stay as it is until close. No segment may be open.
  void open(const CallSetup& setup);
  // Stops every segment and returns once no worker works on any.
  void close();

  int count() const { return count_.load(std::memory_order_relaxed); }
  // Segment t, which must be below prepared() and not below the first that
  // release_below has not freed.
  const Segment& segment(int t) const { return segments_[slot_of(t)]; }
  static int slot_of(int t) { return t % kSegmentSlots; }
  // The segments below this one have their slots (and may be taken).
  int prepared() const { return prepared_.load(std::memory_order_acquire); }
  // The main thread will read no segment below t again: frees, in order,
  // the slots of those that are finished or that nobody took (nobody takes
  // them now) for the segments kSegmentSlots later, stopping at the first
  // still worked on. Returns how many segments are freed in all.
  int release_below(int t);
  // The offset of the earliest step a segment found to replace a champion
  // in this call, or kNoCutoff. Segments stop past it and none beyond it is
  // taken: if that step is on the true chain, the call ends there. The main
  // thread clears it once its chain has passed the offset without a
  // replacement (the step was not the call's own), and the segments go on.
  static constexpr uint32_t kNoCutoff = ~uint32_t{0};
  uint32_t cutoff() const { return cutoff_.load(std::memory_order_relaxed); }
  void clear_cutoff();

  // The main thread takes the next segment nobody took and derives and
  // scores it with main_worker(); false when there was none.
  bool take_one();
  // The main thread's program and body, also for its own steps between
  // segments.
  SegmentWorker& main_worker() { return *workers_[0]; }
  // Whether a thread took segment t (it then finishes in time).
  bool taken(int t) const { return t < next_.load(); }
  // Returns once segment t has a record at index or is finished, spinning
  // a little while and then sleeping. The segment must be taken.
  void wait_for(int t, uint32_t index);

  // A worker takes the next segment nobody took and derives and scores it.
  bool work(int worker) override { return score_one(*workers_[static_cast<size_t>(worker)]); }
  bool has_work(int /*worker*/) const override {
    if (closed_.load()) return false;
    const int t = next_.load();
    return t < prepared_.load() && t <= cutoff_segment_.load();
  }

 private:
  using Worker = SegmentWorker;

  SegmentPool(WorkerPool* workers, std::unique_ptr<WorkerPool> own);
  void prepare(int t);
  void cut_at(int t, uint32_t offset);
  bool score_one(Worker& worker);
  void score_segment(int t, Worker& worker);
  bool meets(const Segment& after, uint32_t offset, uint32_t& scan, uint32_t& ready,
             bool any_step) const;
  void shown(Segment& segment, uint32_t ready, bool last);

  // What every thread reads while a call runs; written only between calls.
  alignas(64) CallSetup setup_;
  float bounds_[kPhaseCount] = {};
  PossibilityTable table_;
  FlaggedLists lists_;
  // Written only when a call opens, off the lines above (which the workers
  // read at every step) and the main thread's own below.
  alignas(64) std::atomic<int> count_{0};  // polled by idle workers while a call opens
  std::unique_ptr<Segment[]> segments_;
  // The records of all segments, in memory that is only touched where a
  // call writes records (most calls use a few segments).
  struct Release {
    void operator()(ScoredStep* steps) const;
  };
  std::unique_ptr<ScoredStep, Release> records_of_segments_;
  std::unique_ptr<CandidateBody> start_body_;
  std::vector<std::unique_ptr<Worker>> workers_;  // the main thread's, then one per worker
  std::unique_ptr<WorkerPool> own_pool_;          // when made with a pool of its own
  WorkerPool& pool_;

  // Read by every worker at every step and written a few times a call, on
  // a line of their own: the taking of segments and the freeing of slots,
  // which write next_ and prepared_ hundreds of times a call, would
  // otherwise make each of those reads a miss.
  alignas(64) std::atomic<bool> closed_{true};
  std::atomic<uint32_t> cutoff_{kNoCutoff};
  std::atomic<int> cutoff_segment_{kSegmentsPerCall};  // the segment of the cutoff
  alignas(64) std::atomic<int> next_{0};               // the next segment to take
  std::atomic<int> prepared_{0};                       // segments below have their slots
  // The main thread's own, written as it prepares and frees slots.
  StreamJump jump_;                          // the spacing between two entries
  uint32_t next_start_state_ = 0;            // the entry state of segment prepared_
  int freed_ = 0;                            // segments below are freed
  alignas(64) std::atomic<int> working_{0};  // workers inside a segment
};

}  // namespace ondara
