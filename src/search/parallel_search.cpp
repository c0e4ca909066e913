#include "search/parallel_search.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "expression/expression_compiler.h"
#include "organism/compiled_program.h"
#include "organism/interpreter.h"
#include "random/seeding.h"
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
  reseed(state.organism.time_stamp, seeds, random);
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
constexpr uint64_t kBurst = 8;
// Instruction lists in use at once: one per variation that rewrites the
// organism (and one for the start of a call), shared by the fresh starts and
// variations 0 that follow it. As many as the ring has slots, so that the
// main thread can derive a full ring ahead even when every candidate rewrites
// the organism (with fewer it ran out of bodies first and had to score
// instead of deriving while the others waited).
constexpr uint64_t kBodySlots = 256;
// Candidates a worker takes at a time: consecutive ones, which share most of
// their instructions.
constexpr uint64_t kClaim = 4;
// Busy waits before a worker without work sleeps.
constexpr int kSpinsBeforeSleep = 2048;
constexpr uint64_t kNone = ~uint64_t{0};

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

// Where a worker is: the first sequence number it may be scoring, kNone when
// it holds none. On a line of its own, written at every claim.
struct alignas(64) Progress {
  std::atomic<uint64_t> busy_from{kNone};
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
  std::vector<Progress> progress;        // one per thread, 0 unused
  const TargetTable* targets = nullptr;  // these three hold for a whole call
  uint32_t cycle_limit = 0;
  float bounds[kPhaseCount] = {};

  // The main thread's own.
  alignas(64) OwedRuns owed;
  std::unique_ptr<SearchState> ahead;  // the state the derivation runs ahead on
  std::vector<std::thread> workers;
  uint64_t newest_body = 0;            // body sequence number of the latest body
  uint64_t creators[kBodySlots] = {};  // sequence number of the candidate that made each body
  // The executed flags and the owed runs of the working organism are folded
  // in from the results only when they are read. Committing a candidate that
  // clears the flags starts a new stretch; the candidates of the stretch
  // from `folded_to` on are folded in at a replacement, at the end of the
  // call, or when their ring slot is about to be reused.
  FlagMask flags;
  uint64_t stretch_start = 0;
  uint64_t folded_to = 0;

  alignas(64) std::atomic<uint64_t> published{1};           // sequence numbers below are derived
  alignas(64) std::atomic<uint64_t> claimed{1};             // and below this taken for scoring
  alignas(64) std::atomic<uint64_t> first_replacer{kNone};  // least one scored that replaces
  alignas(64) std::atomic<int> sleeping{0};                 // workers asleep or about to be
  std::atomic<uint32_t> wakeups{0};                         // bumped to wake them
  std::atomic<bool> stopping{false};
  char padding[64] = {};

  StepBatch run_one_thread(SearchState& state, RandomSource& random, SeedSource& seeds,
                           uint64_t max_steps);
  StepBatch run_threads(SearchState& state, RandomSource& random, SeedSource& seeds,
                        uint64_t max_steps);
  void start_threads();
  void stop_threads();
  void worker_loop(int index);
  bool score_some(Scorer& scorer, uint64_t most, Progress* mine);
  void score(uint64_t sequence, Scorer& scorer);
  uint64_t scored_below() const;
  void publish(uint64_t end);
  void discard_rest();
  void fold_through(SearchState& state, uint64_t last);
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
  StepOutcome outcome_of(uint64_t sequence) const;
};

// Settles the owed runs with the main thread's program, which then holds
// nothing a next candidate could build on.
void ParallelSearch::Impl::settle(Organism& organism, const TargetTable& table) {
  Scorer& own = *scorers[0];
  settle_owed_runs(organism, own.program, table, owed);
  own.holds = 0;
}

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
  progress = std::vector<Progress>(static_cast<size_t>(threads));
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
// being below the bound. The least replacing sequence number is kept.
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
  if (result.replaces) {
    uint64_t least = first_replacer.load();
    while (sequence < least && !first_replacer.compare_exchange_weak(least, sequence)) {
    }
  }
}

// Takes up to `most` published candidates nobody took yet, in sequence,
// and scores them; false when there was none. A worker first shows, in
// `mine`, the number it is about to take, and clears it once the results
// are written (see scored_below).
bool ParallelSearch::Impl::score_some(Scorer& scorer, uint64_t most, Progress* mine) {
  uint64_t next = claimed.load(std::memory_order_relaxed);
  uint64_t end = 0;
  for (;;) {
    const uint64_t available = published.load();
    if (next >= available) {
      if (mine != nullptr) mine->busy_from.store(kNone);
      return false;
    }
    end = available - next < most ? available : next + most;
    if (mine != nullptr) mine->busy_from.store(next);
    if (claimed.compare_exchange_weak(next, end)) break;
  }
  for (uint64_t sequence = next; sequence < end; ++sequence) score(sequence, scorer);
  if (mine != nullptr) mine->busy_from.store(kNone);
  return true;
}

// Every candidate below the returned number has its result written (and
// visible to the caller, the main thread, whose own claims are done when it
// asks). A number below `claimed` was taken by a claim whose worker showed a
// number at most that one before taking it; so reading `claimed` first and
// then each worker's progress finds that worker still showing it (the
// candidate is not counted) or showing something later, written after its
// results.
uint64_t ParallelSearch::Impl::scored_below() const {
  uint64_t below = claimed.load();
  for (int t = 1; t < threads; ++t) {
    const uint64_t busy = progress[static_cast<size_t>(t)].busy_from.load();
    if (busy < below) below = busy;
  }
  return below;
}

// A worker scores whatever is published; without work it spins a while,
// backing off so as not to keep the counters' cache lines busy, then sleeps
// until woken.
void ParallelSearch::Impl::worker_loop(int index) {
  Scorer& scorer = *scorers[static_cast<size_t>(index)];
  Progress* mine = &progress[static_cast<size_t>(index)];
  int idle = 0;
  while (!stopping.load(std::memory_order_relaxed)) {
    if (score_some(scorer, kClaim, mine)) {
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

// Throws away the published candidates not yet taken and waits for those
// taken, so that their slots can be reused. Sequence numbers are never
// reused: the next call goes on after the last one published.
void ParallelSearch::Impl::discard_rest() {
  const uint64_t end = published.load();
  uint64_t taken = claimed.load();
  while (taken < end && !claimed.compare_exchange_weak(taken, end)) {
  }
  while (scored_below() < end) cpu_relax();
}

// Folds the candidates from folded_to to last into the working organism's
// flags and owed runs, in step order, as committing them one by one would:
// their flags are added, and what a cut-short one owes is noted unless every
// flag of instructions 1 to count is set already.
void ParallelSearch::Impl::fold_through(SearchState& state, uint64_t last) {
  for (; folded_to <= last; ++folded_to) {
    const Candidate& candidate = ring[folded_to % kRingSlots];
    const Result& result = results[folded_to % kRingSlots];
    const uint32_t count = usable_count(candidate.count);
    for (int w = 0; w < 2; ++w) flags.word[w] |= result.flags.word[w];
    if (!result.cut || result.next_x > state.targets.iXfin) continue;
    if (flags.covers(FlagMask::up_to(count))) {
      owed.count = 0;  // every flag set: nothing owed can add one
      continue;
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
}

// The working organism as of candidate: its body's instructions 1 to count
// with its own instruction 1 expression, and the flags folded so far.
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

// The outcome of a committed step, as the log wants it.
StepOutcome ParallelSearch::Impl::outcome_of(uint64_t sequence) const {
  StepOutcome outcome = ring[sequence % kRingSlots].outcome;
  const Result& result = results[sequence % kRingSlots];
  if (result.cut) {
    outcome.cut_short = true;
  } else {
    outcome.phase = result.phase;
    outcome.error = result.error;
  }
  return outcome;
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
// start of the call, publishes the candidates a burst at a time, commits
// them in step order as far as all are scored and none replaces a champion,
// and scores when it can do nothing else. The champions do not change
// within a call (a replacement ends it), so the bounds and the derivations
// of every step ahead hold until then. Sequence numbers are never reused,
// and a call starts one past the last number published, so that no program
// holds a predecessor of its first candidate.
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
  targets = &state.targets;
  cycle_limit = working.cycle_limit;
  champion_bounds(state.best, bounds);
  const uint64_t first = published.load() + 1;
  first_replacer.store(kNone);
  claimed.store(first);
  published.store(first);
  // Every body of the previous call is free: all its candidates are
  // committed or thrown away. The first body is the working organism, and
  // the first stretch starts with its flags.
  newest_body += kBodySlots;
  new_body(working, first);
  flags = FlagMask{};
  for (int j = 1; j < kInstructionSlots; ++j) {
    if (working.instructions[j].executed != 0) flags.set(static_cast<uint32_t>(j));
  }
  stretch_start = first;
  folded_to = first;

  StepBatch batch;
  uint64_t derived = 0;  // steps of this call derived so far
  uint64_t shown = 0;    // and published
  Scorer& own = *scorers[0];
  while (batch.steps < max_steps) {
    uint64_t burst = 0;
    while (burst < kBurst && derived < max_steps && derived - batch.steps < kRingSlots &&
           body_free(first + batch.steps)) {
      const uint64_t sequence = first + derived;
      // A committed candidate of the open stretch is folded in before its
      // slot is reused.
      if (derived >= kRingSlots && sequence - kRingSlots >= folded_to) {
        fold_through(state, sequence - kRingSlots);
      }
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
    if (batch.steps < derived) {
      uint64_t end = scored_below();
      if (end > first + derived) end = first + derived;
      const uint64_t replacer = first_replacer.load();
      const bool replacing = replacer < end;
      if (replacing) end = replacer + 1;
      for (uint64_t sequence = first + batch.steps; sequence < end; ++sequence) {
        if (clears_flags(ring[sequence % kRingSlots].outcome.variation)) {
          // Flags 1 to count start from 0; those above the count are stale.
          flags = FlagMask{};
          owed.count = 0;
          stretch_start = sequence;
          folded_to = sequence;
        }
      }
      if (end > first + batch.steps) {
        progressed = true;
        state.step += end - (first + batch.steps);
        batch.steps = end - first;
      }
      if (replacing) {
        discard_rest();
        fold_through(state, replacer);
        StepOutcome outcome = outcome_of(replacer);
        load_working(working, ring[replacer % kRingSlots]);
        settle(working, state.targets);
        normalise_texts(working);
        commit_replacement(state, random, seeds, outcome);
        batch.last = outcome;
        return batch;
      }
    }
    if (!progressed && !score_some(own, 1, nullptr)) cpu_relax();
  }
  const uint64_t last = first + batch.steps - 1;
  fold_through(state, last);
  batch.last = outcome_of(last);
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

// What a call of the whole budget would have taken, from the time per step
// of this one (a call cut short by a replacement counts at its rate).
void CallBudget::took(double seconds, uint64_t done) {
  if (done == 0) return;
  const double full = seconds / static_cast<double>(done) * static_cast<double>(steps_);
  if (full < kCallSeconds / 2 && steps_ < kMaxStepsPerCall) {
    steps_ *= 2;
  } else if (full > kCallSeconds * 2 && steps_ > 1) {
    steps_ /= 2;
  }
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
