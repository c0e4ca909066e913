// The ring through which the batched search hands derived candidates to the
// threads that score them, and the protocol by which threads claim them and
// report their scores.
//
// Candidates carry sequence numbers that are never reused. The main thread
// only walks the draws (derivation.h): it writes into the slot of each
// number the random state the step starts from, what the walk found, and
// the start state of the latest step that rewrote the organism (the
// creator of the candidate's body), then publishes every number below some
// end. A thread claims a run of published numbers nobody took, derives each
// candidate again from its start state into a body of its own (first
// deriving its creator, unless the body it holds is that one), scores it and
// writes the result beside it. The main thread reads a result only below
// scored_below(), which every claimed candidate below it has passed.
// Derivation and scoring depend only on the start state, the champions and
// the creator's body, none of which changes within a call, so a candidate's
// score does not depend on which thread scores it or when.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "organism/compiled_program.h"
#include "organism/instruction.h"
#include "organism/organism.h"
#include "search/derivation.h"
#include "search/parallel/flag_folding.h"
#include "search/parallel/step_score.h"
#include "search/parallel/worker_pool.h"
#include "search/phase_fitness.h"
#include "search/target_table.h"

namespace ondara {

// Candidates the main thread may walk ahead of the oldest one not yet
// committed.
constexpr uint64_t kRingSlots = 256;
constexpr uint64_t kNoSequence = ~uint64_t{0};

// One walked candidate, written by the main thread: what the step drew, the
// random state it starts from, and the number and start state of the step
// that made its body (itself when it rewrote the organism; for the body the
// call started with, the call's first number less one).
struct alignas(64) Candidate {
  Derivation derivation;
  uint32_t start_state = 0;
  uint32_t creator_state = 0;
  uint64_t creator = 0;
};

// The score of one candidate, written by the thread that scored it, on a
// cache line of its own.
struct alignas(64) Result {
  StepScore score;
};

// A thread's program and body, the sequence number of the candidate the
// program holds and the number of the creator of the body it holds.
struct Scorer {
  CompiledProgram program;
  uint64_t holds = 0;  // 0: nothing that a next candidate could build on
  uint64_t body_of = kNoSequence;
  CandidateBody body;
};

// Aligned to a cache line, so that no other object shares the line of its
// last counters.
class alignas(64) StepRing final : public PoolWork {
 public:
  // On the workers of `workers` that are assigned to this (the owner
  // assigns them and stops them before this goes), with a program and body
  // for each and one for the main thread.
  explicit StepRing(WorkerPool& workers);
  // On a pool of its own of threads - 1 workers (threads from 1 to 64),
  // all assigned to this.
  explicit StepRing(int threads);
  ~StepRing();
  StepRing(const StepRing&) = delete;
  StepRing& operator=(const StepRing&) = delete;

  // Prepares a call against targets with the bounds of champion_bounds, the
  // champions and parameters of inputs and, as the body the call starts
  // with, instructions 1 to count of working (whose generator's table every
  // derivation uses); returns the call's first sequence number, two past the
  // last number ever published, so that no program holds a predecessor of
  // it and the number below it names the starting body.
  uint64_t start_call(const TargetTable& targets, const float* bounds,
                      const DerivationInputs& inputs, const Organism& working);

  Candidate& candidate(uint64_t sequence) { return ring_[sequence % kRingSlots]; }
  const Candidate& candidate(uint64_t sequence) const { return ring_[sequence % kRingSlots]; }
  const StepScore& result(uint64_t sequence) const { return results_[sequence % kRingSlots].score; }

  // Derives candidate `sequence` (walked, still in the ring) again into the
  // main thread's body and returns it; call forget_held after.
  const CandidateBody& rebuild(uint64_t sequence);

  // Makes the candidates below end visible to the workers, waking sleepers.
  void publish(uint64_t end);
  // The pool whose assigned workers score.
  WorkerPool& pool() { return pool_; }
  // The main thread scores one published candidate nobody took; false when
  // there was none.
  bool help_score();
  // Every candidate below the returned number has its result written and
  // visible to the main thread.
  uint64_t scored_below() const;
  // The least sequence number scored so far that replaces a champion, or
  // kNoSequence.
  uint64_t first_replacer() const { return first_replacer_.load(); }
  // For a main thread that can do nothing until more candidates are scored:
  // returns once scored_below() exceeds scored_end, spinning a little while
  // and then sleeping until a worker finishes a claim. There must be a
  // claim in progress (a published candidate below scored_end + 1 that a
  // worker took).
  void wait_for_scores(uint64_t scored_end);
  // Throws away the published candidates not yet taken and waits for those
  // taken, so that their slots can be reused.
  void discard_rest();

  // The main thread's program (also for settling owed runs); after using it
  // or its body for anything but scoring, call forget_held.
  CompiledProgram& own_program() { return scorers_[0]->program; }
  void forget_held() {
    scorers_[0]->holds = 0;
    scorers_[0]->body_of = kNoSequence;
  }

  // A worker claims up to a few published candidates nobody took and
  // scores them.
  bool work(int worker) override;
  bool has_work(int /*worker*/) const override { return claimed_.load() < published_.load(); }

 private:
  struct alignas(64) Progress {
    std::atomic<uint64_t> busy_from{kNoSequence};
  };

  StepRing(WorkerPool* workers, std::unique_ptr<WorkerPool> own);
  bool score_some(Scorer& scorer, uint64_t most, Progress* mine);
  void stop_showing(Progress& mine);
  void score(uint64_t sequence, Scorer& scorer);
  bool derive_into(const Candidate& candidate, Scorer& scorer) const;

  // What every thread reads while a call runs; the main thread writes it
  // only between calls. Kept apart from what the main thread writes at every
  // step, so that those writes do not take the workers' copies of these
  // lines away.
  alignas(64) int threads_ = 1;
  std::vector<std::unique_ptr<Scorer>> scorers_;  // one per thread, 0 the main thread's
  std::vector<Candidate> ring_;
  std::vector<Result> results_;           // beside the ring, one per slot
  std::vector<Progress> progress_;        // one per thread, 0 unused
  const TargetTable* targets_ = nullptr;  // these hold for a whole call
  uint32_t cycle_limit_ = 0;
  float bounds_[kPhaseCount] = {};
  DerivationInputs inputs_;
  uint64_t start_body_of_ = 0;  // the number that names the starting body
  std::unique_ptr<CandidateBody> start_body_;

  std::unique_ptr<WorkerPool> own_pool_;  // when made with a pool of its own
  WorkerPool& pool_;

  alignas(64) std::atomic<uint64_t> published_{1};                 // numbers below are derived
  alignas(64) std::atomic<uint64_t> claimed_{1};                   // and below this taken
  alignas(64) std::atomic<uint64_t> first_replacer_{kNoSequence};  // least scored that replaces
};

}  // namespace ondara
