#include "search/parallel_search.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "driver/seeding.h"
#include "expression/expression_compiler.h"
#include "organism/compiled_program.h"
#include "organism/interpreter.h"
#include "search/owed_runs.h"
#include "search/phase_fitness.h"

namespace ondara {

namespace {

// Variations 1 to 3 clear the executed flags of instructions 1 to count;
// the fresh start and variation 0 keep them, and change nothing but
// instruction 1's expression.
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

// What compile all does to the texts of instructions 1 to count besides
// compiling them: the last character of the field becomes the terminator and
// the text is normalised in place. Scoring compiles copies, so this is done
// wherever the working organism's texts are read: before a replacement copies
// them and when a call returns. (Generated texts are already normalised.)
void normalise_texts(Organism& organism) {
  const uint32_t count = usable_count(organism.count);
  for (uint32_t j = 1; j <= count; ++j) {
    char* text = organism.instructions[j].expression;
    text[kExpressionChars - 1] = '\0';
    normalize_expression_text(text);
  }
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
// Instruction lists in use at once: one per variation that rewrites the
// organism (and one for the start of a call), shared by the fresh starts and
// variations 0 that follow it.
constexpr uint64_t kBodySlots = 64;
constexpr uint64_t kBurst = 8;
// Candidates a worker takes at a time: consecutive ones, which share most of
// their instructions.
constexpr uint64_t kClaim = 4;
// Busy waits before a worker without work sleeps.
constexpr int kSpinsBeforeSleep = 2048;

// Executed flags of instructions 1 to 66 as bits 1 to 66 of two words.
struct FlagMask {
  uint64_t word[2] = {0, 0};

  void set(uint32_t j) { word[j >> 6] |= uint64_t{1} << (j & 63); }
  bool has(uint32_t j) const { return (word[j >> 6] >> (j & 63)) & 1; }
  // Bits 1 to count, count at most 66.
  static FlagMask up_to(uint32_t count) {
    FlagMask mask;
    for (uint32_t j = 1; j <= count; ++j) mask.set(j);
    return mask;
  }
  bool covers(const FlagMask& other) const {
    return (word[0] & other.word[0]) == other.word[0] && (word[1] & other.word[1]) == other.word[1];
  }
};

// The working organism's instructions 1 to count as a variation 1, 2 or 3
// (or the start of a call) left them, written by the main thread.
struct alignas(64) Body {
  uint32_t count = 0;
  Instruction instructions[kInstructionSlots];
};

// One derived candidate, written by the main thread: what the step drew, the
// body it runs on and, for a fresh start or a variation 0, its own
// instruction 1 expression (the only thing those change).
struct alignas(64) Candidate {
  StepOutcome outcome;
  uint64_t body = 0;   // body sequence number
  uint32_t count = 0;  // the body's count
  char first_text[kExpressionChars] = {};
};

// The score of one candidate, written by the thread that scored it, in 32
// bytes so that the main thread reads two per cache line.
struct alignas(32) Result {
  float error = 0.0f;  // best error, when not cut
  int8_t phase = -1;   // best phase, when not cut
  bool cut = false;
  uint8_t next_x = 0;             // first X not run, when cut (at most 51)
  bool replaces = false;          // it beats the champion of its best phase
  FlagMask flags;                 // the flags its runs set
  std::atomic<uint64_t> done{0};  // sequence number + 1 once written
};
static_assert(sizeof(Result) == 32, "two results per cache line");

// A thread's program, and the sequence number of the candidate it holds.
struct Scorer {
  CompiledProgram program;
  uint64_t holds = 0;  // 0: nothing that a next candidate could build on
};

}  // namespace

struct ParallelSearch::Impl {
  // What every thread reads while a call runs; the main thread writes it only
  // between calls. Kept apart from what the main thread writes at every step,
  // so that those writes do not take the workers' copies of these lines away.
  alignas(64) int threads = 1;
  std::vector<std::unique_ptr<Scorer>> scorers;  // one per thread, 0 the main thread's
  std::vector<Body> bodies;
  std::vector<Candidate> ring;
  std::vector<Result> results;           // beside the ring, one per slot
  const TargetTable* targets = nullptr;  // these three hold for a whole call
  uint32_t cycle_limit = 0;
  float bounds[kPhaseCount] = {};

  // The main thread's own. Several threads: the derivation runs ahead on a
  // copy of the state, the candidates pass through the ring, and every thread
  // (the main one included) scores them.
  alignas(64) OwedRuns owed;
  FlagMask flags;                      // the working organism's flags while a call runs
  uint64_t newest_body = 0;            // body sequence number of the latest body
  uint64_t creators[kBodySlots] = {};  // sequence number of the candidate that made each body
  std::unique_ptr<SearchState> ahead;
  std::vector<std::thread> workers;

  alignas(64) std::atomic<uint64_t> published{1};  // sequence numbers below are derived
  alignas(64) std::atomic<uint64_t> claimed{1};    // and below this taken for scoring
  alignas(64) std::atomic<int> sleeping{0};        // workers asleep or about to be
  std::atomic<uint32_t> wakeups{0};                // bumped to wake them
  std::atomic<bool> stopping{false};
  char padding[64] = {};

  StepBatch run_one_thread(SearchState& state, RandomSource& random, SeedSource& seeds,
                           uint64_t max_steps);
  StepBatch run_threads(SearchState& state, RandomSource& random, SeedSource& seeds,
                        uint64_t max_steps);
  void start_threads();
  void stop_threads();
  void worker_loop(int index);
  bool score_some(Scorer& scorer, uint64_t most);
  void score(uint64_t sequence, Scorer& scorer);
  void publish(uint64_t end);
  void discard_from(uint64_t first);
  void commit(SearchState& state, const Candidate& candidate, const Result& result,
              StepOutcome& outcome);
  void load_working(Organism& organism, const Candidate& candidate) const;
  const Body& body_of(const Candidate& candidate) const {
    return bodies[candidate.body % kBodySlots];
  }
  const char* first_text_of(const Candidate& candidate) const {
    return clears_flags(candidate.outcome.variation) ? body_of(candidate).instructions[1].expression
                                                     : candidate.first_text;
  }
  bool body_free(uint64_t committed_end) const;
  void new_body(const Organism& organism, uint64_t creator);
  void settle(Organism& organism, const TargetTable& table);
};

// Settles the owed runs with the main thread's program, which then holds
// nothing a next candidate could build on.
void ParallelSearch::Impl::settle(Organism& organism, const TargetTable& table) {
  Scorer& own = *scorers[0];
  settle_owed_runs(organism, own.program, table, owed);
  own.holds = 0;
}

// Step after step on the working organism. The program holds the previous
// candidate, so a fresh start or a variation 0 only replaces instruction 1's
// expression in it. The flags that cut-short candidates owe are settled
// before a replacement copies them and before the call returns.
StepBatch ParallelSearch::Impl::run_one_thread(SearchState& state, RandomSource& random,
                                               SeedSource& seeds, uint64_t max_steps) {
  StepBatch batch;
  Organism& organism = state.organism;
  CompiledProgram& program = scorers[0]->program;
  float step_bounds[kPhaseCount];
  champion_bounds(state.best, step_bounds);
  bool holds_previous = false;
  auto run = [&program](float x) { return program.run(x); };
  while (batch.steps < max_steps) {
    ++state.step;
    ++batch.steps;
    StepOutcome outcome = derive_candidate(state, random);
    const bool clears = clears_flags(outcome.variation);
    if (clears) owed.count = 0;
    if (holds_previous && !clears) {
      program.reload_first(organism.instructions);
    } else {
      program.load(organism.instructions, organism.count, organism.cycle_limit);
      holds_previous = true;
    }
    const BoundedScore score = score_runs_bounded(run, state.targets, step_bounds);
    const uint32_t count = usable_count(organism.count);
    for (uint32_t j = 1; j <= count; ++j) organism.instructions[j].executed |= program.flags()[j];
    if (score.cut) {
      outcome.cut_short = true;
      owe_runs(organism, program, state.targets, score.next_x, owed);
      batch.last = outcome;
      continue;
    }
    outcome.phase = score.score.phase;
    outcome.error = score.score.error;
    batch.last = outcome;
    if (outcome.phase == -1 || !(state.best.slots[outcome.phase].error > outcome.error)) continue;
    settle(organism, state.targets);
    normalise_texts(organism);
    commit_replacement(state, random, seeds, outcome);
    batch.last = outcome;
    return batch;
  }
  settle(organism, state.targets);
  normalise_texts(organism);
  return batch;
}

void ParallelSearch::Impl::start_threads() {
  ahead = std::make_unique<SearchState>();
  bodies = std::vector<Body>(kBodySlots);
  ring = std::vector<Candidate>(kRingSlots);
  results = std::vector<Result>(kRingSlots);
  for (int t = 1; t < threads; ++t) workers.emplace_back([this, t] { worker_loop(t); });
}

void ParallelSearch::Impl::stop_threads() {
  stopping.store(true);
  wakeups.fetch_add(1);
  wakeups.notify_all();
  for (std::thread& worker : workers) worker.join();
  workers.clear();
}

// Scores candidate `sequence` with the thread's program: its body with its
// own instruction 1 expression and the flags cleared (a fresh start or a
// variation 0 right after the candidate the program holds only changes that
// expression), scored with the early exit; then the flags the runs set. The
// champions stay as they are while a call runs, so whether the candidate
// replaces one is known here too: with bound = min(champion error, 9999999)
// and a chosen phase's error always below 9999999, beating the champion is
// being below the bound.
void ParallelSearch::Impl::score(uint64_t sequence, Scorer& scorer) {
  const Candidate& candidate = ring[sequence % kRingSlots];
  Result& result = results[sequence % kRingSlots];
  CompiledProgram& program = scorer.program;
  const Body& body = body_of(candidate);
  const bool keeps = !clears_flags(candidate.outcome.variation);
  if (keeps && scorer.holds + 1 == sequence) {
    program.set_expression(1, candidate.first_text);  // the predecessor had the same body
    program.clear_flags();
  } else {
    program.load(body.instructions, body.count, cycle_limit);
    if (keeps) program.set_expression(1, candidate.first_text);
  }
  scorer.holds = sequence;
  const BoundedScore scored =
      score_runs_bounded([&program](float x) { return program.run(x); }, *targets, bounds);
  FlagMask mask;
  const uint32_t count = usable_count(body.count);
  for (uint32_t j = 1; j <= count; ++j) {
    if (program.flags()[j] != 0) mask.set(j);
  }
  result.flags = mask;
  const PhaseScore& score = scored.score;
  result.error = score.error;
  result.phase = static_cast<int8_t>(score.phase);
  result.cut = scored.cut;
  result.next_x = static_cast<uint8_t>(scored.next_x);
  result.replaces = !scored.cut && score.phase != -1 && score.error < bounds[score.phase];
}

// Takes up to `most` published candidates nobody took yet, in sequence,
// and scores them; false when there was none.
bool ParallelSearch::Impl::score_some(Scorer& scorer, uint64_t most) {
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
  for (uint64_t sequence = next; sequence < end; ++sequence) {
    score(sequence, scorer);
    results[sequence % kRingSlots].done.store(sequence + 1, std::memory_order_release);
  }
  return true;
}

// A worker scores whatever is published; without work it spins a while,
// backing off so as not to keep the counters' cache lines busy, then sleeps
// until woken.
void ParallelSearch::Impl::worker_loop(int index) {
  Scorer& scorer = *scorers[index];
  int idle = 0;
  while (!stopping.load(std::memory_order_relaxed)) {
    if (score_some(scorer, kClaim)) {
      idle = 0;
      continue;
    }
    if (++idle < kSpinsBeforeSleep) {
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

// Makes the candidates below sequence number end visible to the workers.
void ParallelSearch::Impl::publish(uint64_t end) {
  published.store(end);
  if (sleeping.load() > 0) {
    wakeups.fetch_add(1);
    wakeups.notify_all();
  }
}

// Throws away the published candidates from sequence number first on:
// nobody may take them any more, and those already taken are waited for, so
// that their slots can be reused.
void ParallelSearch::Impl::discard_from(uint64_t first) {
  const uint64_t end = published.load();
  uint64_t taken = claimed.load();
  while (taken < end && !claimed.compare_exchange_weak(taken, end)) {
  }
  for (uint64_t sequence = first; sequence < taken; ++sequence) {
    const Result& result = results[sequence % kRingSlots];
    while (result.done.load(std::memory_order_acquire) != sequence + 1) cpu_relax();
  }
}

// Commits a scored candidate as the next step: its flags are added to those
// the working organism keeps (a variation that clears them starts from 0 on
// 1 to count), and what it owes is noted when it was cut short. The working
// organism's instructions are brought up to date only where they are read:
// when owed runs are settled, at a replacement and when the call returns.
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
  if (!result.cut) {
    outcome.phase = result.phase;
    outcome.error = result.error;
    return;
  }
  outcome.cut_short = true;
  if (result.next_x > state.targets.iXfin) return;
  if (flags.covers(in_use)) {
    owed.count = 0;  // every flag set: nothing owed can add one
    return;
  }
  if (owed.count == kOwedRunSlots) {
    load_working(state.organism, candidate);
    settle(state.organism, state.targets);
    for (uint32_t j = 1; j <= count; ++j) {
      if (state.organism.instructions[j].executed != 0) flags.set(j);
    }
  }
  OwedRun& run = owed.runs[owed.count++];
  std::memcpy(run.expression, first_text_of(candidate), kExpressionChars);
  run.next_x = result.next_x;
}

// The working organism as of the candidate just committed: its body's
// instructions 1 to count with its own instruction 1 expression, and the
// flags so far.
void ParallelSearch::Impl::load_working(Organism& organism, const Candidate& candidate) const {
  const Body& body = body_of(candidate);
  const uint32_t count = usable_count(body.count);
  organism.count = body.count;
  for (uint32_t j = 1; j <= count; ++j) organism.instructions[j] = body.instructions[j];
  std::memcpy(organism.instructions[1].expression, first_text_of(candidate), kExpressionChars);
  for (int j = 1; j < kInstructionSlots; ++j) {
    organism.instructions[j].executed = flags.has(static_cast<uint32_t>(j)) ? 1 : 0;
  }
}

// Whether the next body may take its slot: the body there before is used by
// the candidates from its creator up to the next body's creator, and all of
// those must be committed (steps below committed_end).
bool ParallelSearch::Impl::body_free(uint64_t committed_end) const {
  if (newest_body + 1 < kBodySlots) return true;
  return committed_end >= creators[(newest_body + 2) % kBodySlots];  // the old one's successor
}

void ParallelSearch::Impl::new_body(const Organism& organism, uint64_t creator) {
  ++newest_body;
  Body& body = bodies[newest_body % kBodySlots];
  body.count = organism.count;
  const uint32_t count = usable_count(organism.count);
  for (uint32_t j = 1; j <= count; ++j) body.instructions[j] = organism.instructions[j];
  creators[newest_body % kBodySlots] = creator;
}

// The main thread derives ahead on `ahead`, a copy of the state made at the
// start of the call, publishes the candidates a burst at a time, commits the
// scored ones in step order, and scores when it can do neither. The
// champions do not change within a call (a replacement ends it), so the
// bounds and the derivations of every step ahead hold until then. Sequence
// numbers are never reused, and a call starts one past the last number
// published, so that no program holds a predecessor of its first candidate.
StepBatch ParallelSearch::Impl::run_threads(SearchState& state, RandomSource& random,
                                            SeedSource& seeds, uint64_t max_steps) {
  SearchState& derive = *ahead;
  derive.params = state.params;
  derive.generation = state.generation;
  for (int k = 0; k < kSlotDraw; ++k) {
    const BestSlot& from = state.best.slots[k];
    BestSlot& to = derive.best.slots[k];
    to.phase = from.phase;
    to.error = from.error;
    to.count = from.count;
    if (from.phase == -1) continue;
    const uint32_t count = usable_count(from.count);
    for (uint32_t j = 1; j <= count; ++j) to.instructions[j] = from.instructions[j];
  }
  derive.step = state.step;
  Organism& working = state.organism;
  Organism& ahead_organism = derive.organism;
  for (int j = 1; j < kInstructionSlots; ++j)
    ahead_organism.instructions[j] = working.instructions[j];
  ahead_organism.count = working.count;
  ahead_organism.cycle_limit = working.cycle_limit;
  ahead_organism.generator = working.generator;
  flags = FlagMask{};
  for (int j = 1; j < kInstructionSlots; ++j) {
    if (working.instructions[j].executed != 0) flags.set(static_cast<uint32_t>(j));
  }
  targets = &state.targets;
  cycle_limit = working.cycle_limit;
  champion_bounds(state.best, bounds);
  const uint64_t first = published.load() + 1;
  claimed.store(first);
  published.store(first);
  // Every body of the previous call is free: all its candidates are
  // committed or thrown away.
  newest_body += kBodySlots;
  new_body(working, first);

  StepBatch batch;
  uint64_t derived = 0;  // steps of this call derived so far
  uint64_t shown = 0;    // and published
  Scorer& own = *scorers[0];
  while (batch.steps < max_steps) {
    uint64_t burst = 0;
    while (burst < kBurst && derived < max_steps && derived - batch.steps < kRingSlots &&
           body_free(first + batch.steps)) {
      const uint64_t sequence = first + derived;
      Candidate& slot = ring[sequence % kRingSlots];
      slot.outcome = derive_candidate(derive, random);
      if (clears_flags(slot.outcome.variation)) {
        new_body(ahead_organism, sequence);
      } else {
        std::memcpy(slot.first_text, ahead_organism.instructions[1].expression, kExpressionChars);
      }
      slot.body = newest_body;
      slot.count = ahead_organism.count;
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
      discard_from(sequence + 1);
      load_working(working, candidate);
      settle(working, state.targets);
      normalise_texts(working);
      commit_replacement(state, random, seeds, outcome);
      batch.last = outcome;
      return batch;
    }
    if (!progressed && !score_some(own, 1)) cpu_relax();
  }
  for (int j = 1; j < kInstructionSlots; ++j) {
    working.instructions[j] = ahead_organism.instructions[j];
    working.instructions[j].executed = flags.has(static_cast<uint32_t>(j)) ? 1 : 0;
  }
  working.count = ahead_organism.count;
  for (int i = 0; i < kGeneratorBufferChars; ++i) {
    working.generator.buffer[i] = ahead_organism.generator.buffer[i];
  }
  settle(working, state.targets);
  normalise_texts(working);
  return batch;
}

ParallelSearch::ParallelSearch(int threads) : impl_(std::make_unique<Impl>()) {
  impl_->threads = threads < 1 ? 1 : (threads > kMaxThreads ? kMaxThreads : threads);
  for (int t = 0; t < impl_->threads; ++t) impl_->scorers.push_back(std::make_unique<Scorer>());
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
