#include "search/parallel_search.h"

#include <atomic>
#include <thread>
#include <vector>

#include "driver/seeding.h"
#include "organism/interpreter.h"
#include "search/owed_runs.h"
#include "search/phase_fitness.h"

namespace ondara {

namespace {

// Variations 1 to 3 clear the executed flags of instructions 1 to count;
// the fresh start and variation 0 keep them.
bool clears_flags(Variation variation) {
  return variation == Variation::body || variation == Variation::regenerate ||
         variation == Variation::mutate;
}

// The error a candidate must stay below in phase k to replace its champion:
// the champion's error, or 9999999 (no phase at or above it is chosen); an
// empty slot's 100000000 thus counts as 9999999.
void champion_bounds(const BestTable& best, float* bounds) {
  for (int k = 0; k < kPhaseCount; ++k) {
    const float error = best.slots[k].error;
    bounds[k] = error < kFailureValue ? error : kFailureValue;
  }
}

// The end of a step whose candidate beats the champion of its best phase:
// the copy, the reseed and the completion test.
void commit_replacement(SearchState& state, RandomSource& random, SeedSource& seeds,
                        StepOutcome& outcome) {
  replace_champion(state, outcome.phase, outcome.error);
  outcome.replaced = true;
  reseed(state.organism, seeds, random);
  outcome.complete = search_complete(state.best, state.params.fMaximoError);
}

// Instruction count as the interpreter uses it: above 66 taken as 66.
uint32_t usable_count(uint32_t count) {
  return count < kMaxInstructions ? count : kMaxInstructions;
}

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
// Busy waits before a worker without work sleeps.
constexpr int kSpinsBeforeSleep = 4096;

// One derived candidate: what the step drew, its instructions as derived,
// and, once scored, the score and the flags its runs set.
struct alignas(64) Candidate {
  StepOutcome outcome;
  uint32_t count = 0;
  Instruction instructions[kInstructionSlots];
  char buffer[kGeneratorBufferChars] = {};  // the generator's buffer after the derivation
  BoundedScore score;
  uint8_t flags[kInstructionSlots] = {};
  std::atomic<uint64_t> done{0};  // sequence number + 1 once scored
};

}  // namespace

struct ParallelSearch::Impl {
  int threads = 1;
  OwedRuns owed;

  // Several threads: the derivation runs ahead on a copy of the state, the
  // candidates pass through the ring, and every thread (the main one
  // included) scores them on an organism of its own.
  std::unique_ptr<SearchState> ahead;
  std::vector<Candidate> ring;
  std::vector<std::unique_ptr<Organism>> scorers;  // one per thread, 0 the main thread's
  std::vector<std::thread> workers;
  const TargetTable* targets = nullptr;
  float bounds[kPhaseCount] = {};
  alignas(64) std::atomic<uint64_t> published{0};  // candidates derived so far, in sequence
  alignas(64) std::atomic<uint64_t> claimed{0};    // candidates taken for scoring so far
  alignas(64) std::atomic<int> sleeping{0};       // workers asleep or about to be
  std::atomic<uint32_t> wakeups{0};               // bumped to wake them
  std::atomic<bool> stopping{false};

  StepBatch run_one_thread(SearchState& state, RandomSource& random, SeedSource& seeds,
                           uint64_t max_steps);
  StepBatch run_threads(SearchState& state, RandomSource& random, SeedSource& seeds,
                        uint64_t max_steps);
  void start_threads();
  void stop_threads();
  void worker_loop(int index);
  bool score_one(Organism& scorer);
  void score(Candidate& candidate, Organism& scorer);
  void publish(uint64_t count);
  void discard_after(uint64_t first);
  void commit(SearchState& state, Candidate& candidate, StepOutcome& outcome);
};

// Step after step on the working organism. The flags that cut-short
// candidates owe are settled before a replacement copies them and before the
// call returns.
StepBatch ParallelSearch::Impl::run_one_thread(SearchState& state, RandomSource& random,
                                               SeedSource& seeds, uint64_t max_steps) {
  StepBatch batch;
  Organism& organism = state.organism;
  float step_bounds[kPhaseCount];
  champion_bounds(state.best, step_bounds);
  while (batch.steps < max_steps) {
    ++state.step;
    ++batch.steps;
    StepOutcome outcome = derive_candidate(state, random);
    if (clears_flags(outcome.variation)) owed.count = 0;
    compile_all(organism);
    const BoundedScore score = score_candidate_bounded(organism, state.targets, step_bounds);
    if (score.cut) {
      outcome.cut_short = true;
      owe_runs(organism, state.targets, score.next_x, owed);
      batch.last = outcome;
      continue;
    }
    outcome.phase = score.score.phase;
    outcome.error = score.score.error;
    batch.last = outcome;
    if (outcome.phase == -1 || !(state.best.slots[outcome.phase].error > outcome.error)) continue;
    settle_owed_runs(organism, state.targets, owed);
    commit_replacement(state, random, seeds, outcome);
    batch.last = outcome;
    return batch;
  }
  settle_owed_runs(organism, state.targets, owed);
  return batch;
}

void ParallelSearch::Impl::start_threads() {
  ahead = std::make_unique<SearchState>();
  ring = std::vector<Candidate>(kRingSlots);
  for (int t = 0; t < threads; ++t) scorers.push_back(std::make_unique<Organism>());
  for (int t = 1; t < threads; ++t) workers.emplace_back([this, t] { worker_loop(t); });
}

void ParallelSearch::Impl::stop_threads() {
  stopping.store(true);
  wakeups.fetch_add(1);
  wakeups.notify_all();
  for (std::thread& worker : workers) worker.join();
  workers.clear();
}

// Scores the candidate on the thread's own organism: its instructions with
// the flags cleared, compiled (only what differs from the thread's previous
// candidate), scored with the early exit; then the flags the runs set.
void ParallelSearch::Impl::score(Candidate& candidate, Organism& scorer) {
  const uint32_t count = usable_count(candidate.count);
  scorer.count = candidate.count;
  for (uint32_t j = 1; j <= count; ++j) {
    scorer.instructions[j] = candidate.instructions[j];
    scorer.instructions[j].executed = 0;
  }
  compile_all(scorer);
  candidate.score = score_candidate_bounded(scorer, *targets, bounds);
  for (uint32_t j = 1; j <= count; ++j) candidate.flags[j] = scorer.instructions[j].executed;
}

// Takes the next published candidate nobody took yet and scores it; false
// when there is none.
bool ParallelSearch::Impl::score_one(Organism& scorer) {
  uint64_t next = claimed.load(std::memory_order_relaxed);
  for (;;) {
    if (next >= published.load(std::memory_order_acquire)) return false;
    if (claimed.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel,
                                      std::memory_order_relaxed)) {
      break;
    }
  }
  Candidate& candidate = ring[next % kRingSlots];
  score(candidate, scorer);
  candidate.done.store(next + 1, std::memory_order_release);
  return true;
}

// A worker scores whatever is published; without work it spins a while,
// then sleeps until the next publication.
void ParallelSearch::Impl::worker_loop(int index) {
  Organism& scorer = *scorers[index];
  int idle = 0;
  while (!stopping.load(std::memory_order_relaxed)) {
    if (score_one(scorer)) {
      idle = 0;
      continue;
    }
    if (++idle < kSpinsBeforeSleep) {
      cpu_relax();
      continue;
    }
    // Either publish sees this worker counted among the sleepers and wakes
    // it, or this worker sees the new candidates and does not sleep.
    const uint32_t seen = wakeups.load();
    sleeping.fetch_add(1);
    if (claimed.load() >= published.load() && !stopping.load()) wakeups.wait(seen);
    sleeping.fetch_sub(1);
    idle = 0;
  }
}

// Makes candidates up to count (exclusive) visible to the workers.
void ParallelSearch::Impl::publish(uint64_t count) {
  published.store(count);
  if (sleeping.load() > 0) {
    wakeups.fetch_add(1);
    wakeups.notify_all();
  }
}

// Throws away the published candidates from first on: nobody may take them
// any more, and those already taken are waited for, so that their slots
// can be reused. Sequence numbers are never reused: the next call goes on
// after the last one published.
void ParallelSearch::Impl::discard_after(uint64_t first) {
  const uint64_t end = published.load();
  uint64_t taken = claimed.load();
  while (taken < end && !claimed.compare_exchange_weak(taken, end)) {
  }
  for (uint64_t s = first; s < taken; ++s) {
    const Candidate& candidate = ring[s % kRingSlots];
    while (candidate.done.load(std::memory_order_acquire) != s + 1) cpu_relax();
  }
}

// Commits a scored candidate as the next step of the working organism: its
// instructions, its flags added to those it keeps (a variation that clears
// them starts from 0), and what it owes when cut short.
void ParallelSearch::Impl::commit(SearchState& state, Candidate& candidate,
                                  StepOutcome& outcome) {
  Organism& organism = state.organism;
  const bool clears = clears_flags(candidate.outcome.variation);
  if (clears) owed.count = 0;
  const uint32_t count = usable_count(candidate.count);
  organism.count = candidate.count;
  for (uint32_t j = 1; j <= count; ++j) {
    const uint8_t kept = clears ? 0 : organism.instructions[j].executed;
    organism.instructions[j] = candidate.instructions[j];
    organism.instructions[j].executed = kept | candidate.flags[j];
  }
  ++state.step;
  outcome = candidate.outcome;
  if (candidate.score.cut) {
    outcome.cut_short = true;
    owe_runs(organism, state.targets, candidate.score.next_x, owed);
    return;
  }
  outcome.phase = candidate.score.score.phase;
  outcome.error = candidate.score.score.error;
}

// The main thread derives ahead on `ahead`, a copy of the state made at the
// start of the call, publishes each candidate, commits the scored ones in
// step order into the real state, and scores when it can do neither. The
// champions do not change within a call (a replacement ends it), so the
// bounds and the derivations of every step ahead hold until then.
StepBatch ParallelSearch::Impl::run_threads(SearchState& state, RandomSource& random,
                                            SeedSource& seeds, uint64_t max_steps) {
  SearchState& derive = *ahead;
  derive.params = state.params;
  derive.generation = state.generation;
  derive.best = state.best;
  derive.step = state.step;
  Organism& from = state.organism;
  Organism& to = derive.organism;
  for (int j = 1; j < kInstructionSlots; ++j) to.instructions[j] = from.instructions[j];
  to.count = from.count;
  to.cycle_limit = from.cycle_limit;
  for (int i = 0; i < kGeneratorBufferChars; ++i) to.generator.buffer[i] = from.generator.buffer[i];
  to.generator.table = from.generator.table;
  for (auto& scorer : scorers) scorer->cycle_limit = from.cycle_limit;
  targets = &state.targets;
  champion_bounds(state.best, bounds);

  StepBatch batch;
  const uint64_t first = published.load();  // sequence number of this call's first step
  uint64_t derived = 0;                     // steps of this call derived so far
  Organism& own = *scorers[0];
  while (batch.steps < max_steps) {
    Candidate& next = ring[(first + batch.steps) % kRingSlots];
    if (batch.steps < derived &&
        next.done.load(std::memory_order_acquire) == first + batch.steps + 1) {
      StepOutcome outcome;
      commit(state, next, outcome);
      ++batch.steps;
      batch.last = outcome;
      if (outcome.cut_short || outcome.phase == -1 ||
          !(state.best.slots[outcome.phase].error > outcome.error)) {
        continue;
      }
      discard_after(first + batch.steps);
      for (int i = 0; i < kGeneratorBufferChars; ++i) from.generator.buffer[i] = next.buffer[i];
      settle_owed_runs(from, state.targets, owed);
      commit_replacement(state, random, seeds, outcome);
      batch.last = outcome;
      return batch;
    }
    if (derived < max_steps && derived - batch.steps < kRingSlots) {
      Candidate& slot = ring[(first + derived) % kRingSlots];
      slot.outcome = derive_candidate(derive, random);
      slot.count = to.count;
      const uint32_t count = usable_count(to.count);
      for (uint32_t j = 1; j <= count; ++j) slot.instructions[j] = to.instructions[j];
      for (int i = 0; i < kGeneratorBufferChars; ++i) slot.buffer[i] = to.generator.buffer[i];
      ++derived;
      publish(first + derived);
      continue;
    }
    if (!score_one(own)) cpu_relax();
  }
  for (int i = 0; i < kGeneratorBufferChars; ++i) from.generator.buffer[i] = to.generator.buffer[i];
  settle_owed_runs(from, state.targets, owed);
  return batch;
}

ParallelSearch::ParallelSearch(int threads) : impl_(std::make_unique<Impl>()) {
  impl_->threads = threads < 1 ? 1 : (threads > kMaxThreads ? kMaxThreads : threads);
  if (impl_->threads > 1) impl_->start_threads();
}

ParallelSearch::~ParallelSearch() {
  if (impl_->threads > 1) impl_->stop_threads();
}

int ParallelSearch::threads() const { return impl_->threads; }

StepBatch ParallelSearch::run(SearchState& state, RandomSource& random, SeedSource& seeds,
                              uint64_t max_steps) {
  if (impl_->threads > 1) return impl_->run_threads(state, random, seeds, max_steps);
  return impl_->run_one_thread(state, random, seeds, max_steps);
}

}  // namespace ondara
