// The ring through which the batched search hands derived candidates to the
// threads that score them, and the protocol by which threads claim them and
// report their scores.
//
// Candidates carry sequence numbers that are never reused. The main thread
// writes a candidate (and, for a derivation that rewrote the organism, its
// body) into the slot of its number, then publishes every number below some
// end; a thread claims a run of published numbers nobody took, scores them
// and writes their results beside them. The main thread reads a result only
// below scored_below(), which every claimed candidate below it has passed.
// Scoring draws nothing and the champions do not change within a call, so a
// candidate's score does not depend on which thread scores it or when.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "organism/compiled_program.h"
#include "organism/instruction.h"
#include "organism/organism.h"
#include "search/derivation.h"
#include "search/flag_folding.h"
#include "search/phase_fitness.h"
#include "search/target_table.h"

namespace ondara {

// A pause for a thread that waits for another's store.
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Candidates the main thread may derive ahead of the oldest one not yet
// committed.
constexpr uint64_t kRingSlots = 256;
// Instructions lists in use at once: one per derivation that rewrote the
// organism (and one for the start of a call), shared by the candidates that
// only change instruction 1's expression after it. As many as the ring has
// slots, so that the main thread can derive a full ring ahead even when
// every candidate rewrites the organism.
constexpr uint64_t kBodySlots = 256;
constexpr uint64_t kNoSequence = ~uint64_t{0};

// The working organism's instructions 1 to count as a derivation that
// rewrote it (or the start of a call) left them, written by the main thread.
struct alignas(64) Body {
  uint32_t count = 0;
  Instruction instructions[kInstructionSlots];
};

// One derived candidate, written by the main thread: what the step drew, the
// number of the body it runs on and, when the derivation kept the body, its
// own instruction 1 expression (the only thing it changed).
struct alignas(64) Candidate {
  Derivation derivation;
  uint64_t body = 0;   // body number
  uint32_t count = 0;  // the body's count
  char first_text[kExpressionChars] = {};
};

// The score of one candidate, written by the thread that scored it.
struct alignas(32) Result {
  float error = 0.0f;  // best error, when not cut
  int8_t phase = -1;   // best phase, when not cut
  bool cut = false;
  uint8_t next_x = 0;     // first X not run, when cut (at most 51)
  bool replaces = false;  // it beats the champion of its best phase
  FlagMask flags;         // the flags its runs set
};

// A thread's program, and the sequence number of the candidate it holds.
struct Scorer {
  CompiledProgram program;
  uint64_t holds = 0;  // 0: nothing that a next candidate could build on
};

// Aligned to a cache line, so that no other object shares the line of its
// last counters.
class alignas(64) StepRing {
 public:
  // threads from 1 to 64; starts threads - 1 workers.
  explicit StepRing(int threads);
  ~StepRing();
  StepRing(const StepRing&) = delete;
  StepRing& operator=(const StepRing&) = delete;

  // Prepares a call against targets with the bounds of champion_bounds;
  // returns the call's first sequence number, one past the last number ever
  // published, so that no program holds a predecessor of it. Every body of
  // the previous call becomes free.
  uint64_t start_call(const TargetTable& targets, uint32_t cycle_limit, const float* bounds);

  Candidate& candidate(uint64_t sequence) { return ring_[sequence % kRingSlots]; }
  const Candidate& candidate(uint64_t sequence) const { return ring_[sequence % kRingSlots]; }
  const Result& result(uint64_t sequence) const { return results_[sequence % kRingSlots]; }
  const Body& body_of(const Candidate& candidate) const {
    return bodies_[candidate.body % kBodySlots];
  }
  // Instruction 1's text of a candidate: its own, or its body's.
  const char* first_text_of(const Candidate& candidate) const {
    return candidate.derivation.flags_cleared ? body_of(candidate).instructions[1].expression
                                              : candidate.first_text;
  }

  // Whether a new body may take its slot now that the steps below
  // committed_end are committed: the body there before is used by the
  // candidates from its creator up to the next body's creator.
  bool body_free(uint64_t committed_end) const;
  // Stores instructions 1 to count of organism as the newest body, made by
  // candidate creator; returns its number.
  uint64_t add_body(const Organism& organism, uint64_t creator);
  uint64_t newest_body() const { return newest_body_; }

  // Makes the candidates below end visible to the workers, waking sleepers.
  void publish(uint64_t end);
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
  // for anything but scoring, call forget_held.
  CompiledProgram& own_program() { return scorers_[0]->program; }
  void forget_held() { scorers_[0]->holds = 0; }

 private:
  struct alignas(64) Progress {
    std::atomic<uint64_t> busy_from{kNoSequence};
  };

  void worker_loop(int index);
  bool score_some(Scorer& scorer, uint64_t most, Progress* mine);
  void stop_showing(Progress& mine);
  void score(uint64_t sequence, Scorer& scorer);

  // What every thread reads while a call runs; the main thread writes it
  // only between calls. Kept apart from what the main thread writes at every
  // step, so that those writes do not take the workers' copies of these
  // lines away.
  alignas(64) int threads_ = 1;
  std::vector<std::unique_ptr<Scorer>> scorers_;  // one per thread, 0 the main thread's
  std::vector<Body> bodies_;
  std::vector<Candidate> ring_;
  std::vector<Result> results_;           // beside the ring, one per slot
  std::vector<Progress> progress_;        // one per thread, 0 unused
  const TargetTable* targets_ = nullptr;  // these three hold for a whole call
  uint32_t cycle_limit_ = 0;
  float bounds_[kPhaseCount] = {};

  // The main thread's own.
  alignas(64) uint64_t newest_body_ = 0;
  uint64_t body_creator_[kBodySlots] = {};  // sequence number of the candidate that made each body
  std::vector<std::thread> workers_;

  alignas(64) std::atomic<uint64_t> published_{1};                 // numbers below are derived
  alignas(64) std::atomic<uint64_t> claimed_{1};                   // and below this taken
  alignas(64) std::atomic<uint64_t> first_replacer_{kNoSequence};  // least scored that replaces
  alignas(64) std::atomic<int> sleeping_{0};                       // workers asleep or about to be
  std::atomic<uint32_t> wakeups_{0};                               // bumped to wake them
  alignas(64) std::atomic<bool> main_waiting_{false};  // the main thread waits for scores
  std::atomic<uint32_t> scores_done_{0};               // bumped to wake it
  std::atomic<bool> stopping_{false};
};

}  // namespace ondara
