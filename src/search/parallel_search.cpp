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
// committed, and how many it derives before it publishes them.
constexpr uint64_t kRingSlots = 256;
constexpr uint64_t kBurst = 16;
// Candidates a worker takes at a time.
constexpr uint64_t kClaim = 4;
// Busy waits before a worker without work sleeps.
constexpr int kSpinsBeforeSleep = 2048;

// Executed flags of instructions 1 to 66 as bits 1 to 66 of two words.
struct FlagMask {
  uint64_t word[2] = {0, 0};

  void set(uint32_t j) { word[j >> 6] |= uint64_t{1} << (j & 63); }
  bool has(uint32_t j) const { return (word[j >> 6] >> (j & 63)) & 1; }
  // Bits 1 to count.
  static FlagMask up_to(uint32_t count) {
    FlagMask mask;
    for (int w = 0; w < 2; ++w) {
      const uint32_t low = 64u * static_cast<uint32_t>(w);
      uint64_t bits = 0;
      if (count + 1 >= low + 64) {
        bits = ~uint64_t{0};
      } else if (count + 1 > low) {
        bits = (uint64_t{1} << (count + 1 - low)) - 1;
      }
      mask.word[w] = bits;
    }
    mask.word[0] &= ~uint64_t{1};  // index 0 is never used
    return mask;
  }
};

// One derived candidate, written by the main thread: what the step drew and
// the instructions and generator buffer the derivation left.
struct alignas(64) Candidate {
  StepOutcome outcome;
  uint32_t count = 0;
  Instruction instructions[kInstructionSlots];
  char buffer[kGeneratorBufferChars] = {};
};

// The score of one candidate, written by the thread that scored it.
struct alignas(64) Result {
  BoundedScore score;
  FlagMask flags;                 // the flags its runs set
  bool replaces = false;          // it beats the champion of its best phase
  std::atomic<uint64_t> done{0};  // sequence number + 1 once written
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
  std::vector<Result> results;  // beside the ring, one per slot
  FlagMask flags;               // the working organism's flags, while a call runs
  std::vector<std::unique_ptr<Organism>> scorers;  // one per thread, 0 the main thread's
  std::vector<std::thread> workers;
  const TargetTable* targets = nullptr;
  float bounds[kPhaseCount] = {};
  alignas(64) std::atomic<uint64_t> published{0};  // candidates derived so far, in sequence
  alignas(64) std::atomic<uint64_t> claimed{0};    // candidates taken for scoring so far
  alignas(64) std::atomic<int> sleeping{0};        // workers asleep or about to be
  std::atomic<uint32_t> wakeups{0};                // bumped to wake them
  std::atomic<bool> stopping{false};

  StepBatch run_one_thread(SearchState& state, RandomSource& random, SeedSource& seeds,
                           uint64_t max_steps);
  StepBatch run_threads(SearchState& state, RandomSource& random, SeedSource& seeds,
                        uint64_t max_steps);
  void start_threads();
  void stop_threads();
  void worker_loop(int index);
  bool score_some(Organism& scorer, uint64_t most);
  void score(const Candidate& candidate, Result& result, Organism& scorer);
  void publish(uint64_t count);
  void discard_after(uint64_t first);
  void commit(SearchState& state, const Candidate& candidate, const Result& result,
              StepOutcome& outcome);
  void load_working(Organism& organism, const Candidate& candidate);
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
  results = std::vector<Result>(kRingSlots);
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
// candidate), scored with the early exit; then the flags the runs set. The
// champions stay as they are while a call runs, so whether the candidate
// replaces one is known here too: with bound = min(champion error, 9999999)
// and a chosen phase's error always below 9999999, beating the champion is
// being below the bound.
void ParallelSearch::Impl::score(const Candidate& candidate, Result& result, Organism& scorer) {
  const uint32_t count = usable_count(candidate.count);
  scorer.count = candidate.count;
  for (uint32_t j = 1; j <= count; ++j) {
    scorer.instructions[j] = candidate.instructions[j];
    scorer.instructions[j].executed = 0;
  }
  compile_all(scorer);
  result.score = score_candidate_bounded(scorer, *targets, bounds);
  FlagMask mask;
  for (uint32_t j = 1; j <= count; ++j) {
    if (scorer.instructions[j].executed != 0) mask.set(j);
  }
  result.flags = mask;
  const PhaseScore& score = result.score.score;
  result.replaces = !result.score.cut && score.phase != -1 && score.error < bounds[score.phase];
}

// Takes up to `most` published candidates nobody took yet, in sequence,
// and scores them; false when there was none.
bool ParallelSearch::Impl::score_some(Organism& scorer, uint64_t most) {
  uint64_t next = claimed.load(std::memory_order_relaxed);
  uint64_t end = 0;
  for (;;) {
    const uint64_t available = published.load(std::memory_order_acquire);
    if (next >= available) return false;
    end = available - next < most ? available : next + most;
    if (claimed.compare_exchange_weak(next, end, std::memory_order_acq_rel,
                                      std::memory_order_relaxed)) {
      break;
    }
  }
  for (uint64_t s = next; s < end; ++s) {
    Result& result = results[s % kRingSlots];
    score(ring[s % kRingSlots], result, scorer);
    result.done.store(s + 1, std::memory_order_release);
  }
  return true;
}

// A worker scores whatever is published; without work it spins a while,
// then sleeps until the next publication.
void ParallelSearch::Impl::worker_loop(int index) {
  Organism& scorer = *scorers[index];
  int idle = 0;
  while (!stopping.load(std::memory_order_relaxed)) {
    if (score_some(scorer, kClaim)) {
      idle = 0;
      continue;
    }
    if (++idle < kSpinsBeforeSleep) {
      // Back off a little more each time, so that idle workers do not keep
      // the counters' cache lines busy.
      for (int i = 0; i < (idle < 64 ? idle : 64); ++i) cpu_relax();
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
    const Result& result = results[s % kRingSlots];
    while (result.done.load(std::memory_order_acquire) != s + 1) cpu_relax();
  }
}

// Commits a scored candidate as the next step: its flags are added to those
// the working organism keeps (a variation that clears them starts from 0 on
// 1 to count), and what it owes is noted when it was cut short. The working
// organism's instructions are brought up to date only when they are read:
// when owed runs are settled, at a replacement and at the end of the call.
void ParallelSearch::Impl::commit(SearchState& state, const Candidate& candidate,
                                  const Result& result, StepOutcome& outcome) {
  const uint32_t count = usable_count(candidate.count);
  const FlagMask in_use = FlagMask::up_to(count);
  if (clears_flags(candidate.outcome.variation)) {
    owed.count = 0;
    for (int w = 0; w < 2; ++w) flags.word[w] &= ~in_use.word[w];
  }
  for (int w = 0; w < 2; ++w) flags.word[w] |= result.flags.word[w];
  ++state.step;
  outcome = candidate.outcome;
  if (!result.score.cut) {
    outcome.phase = result.score.score.phase;
    outcome.error = result.score.score.error;
    return;
  }
  outcome.cut_short = true;
  if (result.score.next_x > state.targets.iXfin) return;
  if ((flags.word[0] & in_use.word[0]) == in_use.word[0] &&
      (flags.word[1] & in_use.word[1]) == in_use.word[1]) {
    owed.count = 0;  // every flag set: nothing owed can add one
    return;
  }
  if (owed.count == kOwedRunSlots) {
    load_working(state.organism, candidate);
    settle_owed_runs(state.organism, state.targets, owed);
    for (uint32_t j = 1; j <= count; ++j) {
      if (state.organism.instructions[j].executed != 0) flags.set(j);
    }
  }
  OwedRun& run = owed.runs[owed.count++];
  for (int i = 0; i < kExpressionChars; ++i)
    run.expression[i] = candidate.instructions[1].expression[i];
  run.next_x = result.score.next_x;
}

// The working organism as of the candidate just committed: its instructions
// 1 to count (every derivation writes them all) with the flags so far.
void ParallelSearch::Impl::load_working(Organism& organism, const Candidate& candidate) {
  const uint32_t count = usable_count(candidate.count);
  organism.count = candidate.count;
  for (uint32_t j = 1; j <= count; ++j) organism.instructions[j] = candidate.instructions[j];
  for (int j = 1; j < kInstructionSlots; ++j) {
    organism.instructions[j].executed = flags.has(static_cast<uint32_t>(j)) ? 1 : 0;
  }
}

// The main thread derives ahead on `ahead`, a copy of the state made at the
// start of the call, publishes the candidates a burst at a time, commits the
// scored ones in step order, and scores when it can do neither. The
// champions do not change within a call (a replacement ends it), so the
// bounds and the derivations of every step ahead hold until then.
StepBatch ParallelSearch::Impl::run_threads(SearchState& state, RandomSource& random,
                                            SeedSource& seeds, uint64_t max_steps) {
  SearchState& derive = *ahead;
  derive.params = state.params;
  derive.generation = state.generation;
  derive.best = state.best;
  derive.step = state.step;
  Organism& working = state.organism;
  Organism& to = derive.organism;
  for (int j = 1; j < kInstructionSlots; ++j) to.instructions[j] = working.instructions[j];
  to.count = working.count;
  to.cycle_limit = working.cycle_limit;
  to.generator = working.generator;
  flags = FlagMask{};
  for (int j = 1; j < kInstructionSlots; ++j) {
    if (working.instructions[j].executed != 0) flags.set(static_cast<uint32_t>(j));
  }
  for (auto& scorer : scorers) scorer->cycle_limit = working.cycle_limit;
  targets = &state.targets;
  champion_bounds(state.best, bounds);

  StepBatch batch;
  const uint64_t first = published.load();  // sequence number of this call's first step
  uint64_t derived = 0;                     // steps of this call derived so far
  uint64_t shown = 0;                       // and published
  Organism& own = *scorers[0];
  while (batch.steps < max_steps) {
    uint64_t burst = 0;
    while (burst < kBurst && derived < max_steps && derived - batch.steps < kRingSlots) {
      Candidate& slot = ring[(first + derived) % kRingSlots];
      slot.outcome = derive_candidate(derive, random);
      slot.count = to.count;
      const uint32_t count = usable_count(to.count);
      for (uint32_t j = 1; j <= count; ++j) slot.instructions[j] = to.instructions[j];
      for (int i = 0; i < kGeneratorBufferChars; ++i) slot.buffer[i] = to.generator.buffer[i];
      ++derived;
      ++burst;
    }
    if (derived > shown) {
      shown = derived;
      publish(first + shown);
    }
    bool progressed = burst > 0;
    while (batch.steps < derived) {
      const uint64_t sequence = first + batch.steps;
      const Result& result = results[sequence % kRingSlots];
      if (result.done.load(std::memory_order_acquire) != sequence + 1) break;
      __builtin_prefetch(&results[(sequence + 4) % kRingSlots]);
      const Candidate& candidate = ring[sequence % kRingSlots];
      StepOutcome outcome;
      commit(state, candidate, result, outcome);
      ++batch.steps;
      batch.last = outcome;
      progressed = true;
      if (!result.replaces) continue;
      discard_after(sequence + 1);
      load_working(working, candidate);
      for (int i = 0; i < kGeneratorBufferChars; ++i)
        working.generator.buffer[i] = candidate.buffer[i];
      settle_owed_runs(working, state.targets, owed);
      commit_replacement(state, random, seeds, outcome);
      batch.last = outcome;
      return batch;
    }
    if (!progressed && !score_some(own, 1)) cpu_relax();
  }
  for (int j = 1; j < kInstructionSlots; ++j) {
    working.instructions[j] = to.instructions[j];
    working.instructions[j].executed = flags.has(static_cast<uint32_t>(j)) ? 1 : 0;
  }
  working.count = to.count;
  for (int i = 0; i < kGeneratorBufferChars; ++i)
    working.generator.buffer[i] = to.generator.buffer[i];
  settle_owed_runs(working, state.targets, owed);
  return batch;
}

ParallelSearch::ParallelSearch(int threads) : impl_(std::make_unique<Impl>()) {
  impl_->threads = threads < 1 ? 1 : (threads > kMaxThreads ? kMaxThreads : threads);
  if (impl_->threads > 1) impl_->start_threads();
}

ParallelSearch::~ParallelSearch() {
  if (impl_->threads > 1) impl_->stop_threads();
}

int ParallelSearch::threads() const {
  return impl_->threads;
}

StepBatch ParallelSearch::run(SearchState& state, RandomSource& random, SeedSource& seeds,
                              uint64_t max_steps) {
  if (impl_->threads > 1) return impl_->run_threads(state, random, seeds, max_steps);
  return impl_->run_one_thread(state, random, seeds, max_steps);
}

}  // namespace ondara
