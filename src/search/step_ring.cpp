#include "search/step_ring.h"

#include "search/step_rules.h"

namespace ondara {

namespace {

// Candidates a worker takes at a time: consecutive ones, which share most of
// their instructions.
constexpr uint64_t kClaim = 4;
// Busy waits before a worker without work sleeps.
constexpr int kSpinsBeforeSleep = 2048;

}  // namespace

StepRing::StepRing(int threads)
    : threads_(threads),
      bodies_(kBodySlots),
      ring_(kRingSlots),
      results_(kRingSlots),
      progress_(static_cast<size_t>(threads)) {
  for (int t = 0; t < threads_; ++t) scorers_.push_back(std::make_unique<Scorer>());
  for (int t = 1; t < threads_; ++t) workers_.emplace_back([this, t] { worker_loop(t); });
}

StepRing::~StepRing() {
  stopping_.store(true);
  wakeups_.fetch_add(1);
  wakeups_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

uint64_t StepRing::start_call(const TargetTable& targets, uint32_t cycle_limit,
                              const float* bounds) {
  targets_ = &targets;
  cycle_limit_ = cycle_limit;
  for (int k = 0; k < kPhaseCount; ++k) bounds_[k] = bounds[k];
  const uint64_t first = published_.load() + 1;
  first_replacer_.store(kNoSequence);
  claimed_.store(first);
  published_.store(first);
  // Every body of the previous call is free: all its candidates are
  // committed or thrown away, and their creators' numbers are below first.
  newest_body_ += kBodySlots;
  return first;
}

// The slot the next body takes holds body newest + 1 - kBodySlots, in use up
// to the creator of its successor, in the slot after it.
bool StepRing::body_free(uint64_t committed_end) const {
  if (newest_body_ + 1 < kBodySlots) return true;
  return committed_end >= body_creator_[(newest_body_ + 2) % kBodySlots];
}

uint64_t StepRing::add_body(const Organism& organism, uint64_t creator) {
  ++newest_body_;
  Body& body = bodies_[newest_body_ % kBodySlots];
  body.count = organism.count;
  const uint32_t count = organism.count < kMaxInstructions ? organism.count : kMaxInstructions;
  for (uint32_t j = 1; j <= count; ++j) body.instructions[j] = organism.instructions[j];
  body_creator_[newest_body_ % kBodySlots] = creator;
  return newest_body_;
}

// Scores candidate `sequence` with the thread's program: its body with its
// own instruction 1 expression and the flags cleared (a candidate that kept
// the body right after the candidate the program holds only changes that
// expression), scored with the early exit; then the flags the runs set. The
// champions stay as they are while a call runs, so whether the candidate
// replaces one is known here too. The least replacing number is kept.
void StepRing::score(uint64_t sequence, Scorer& scorer) {
  const Candidate& candidate = ring_[sequence % kRingSlots];
  Result& result = results_[sequence % kRingSlots];
  CompiledProgram& program = scorer.program;
  const Body& body = body_of(candidate);
  const bool keeps = !candidate.derivation.flags_cleared;
  if (keeps && scorer.holds + 1 == sequence) {
    program.set_expression(1, candidate.first_text);  // the predecessor had the same body
    program.clear_flags();
  } else {
    program.load(body.instructions, body.count, cycle_limit_);
    if (keeps) program.set_expression(1, candidate.first_text);
  }
  scorer.holds = sequence;
  const BoundedScore scored =
      score_runs_bounded([&program](float x) { return program.run(x); }, *targets_, bounds_);
  result.flags =
      flags_of(program.flags(), body.count < kMaxInstructions ? body.count : kMaxInstructions);
  const PhaseScore& score = scored.score;
  result.error = score.error;
  result.phase = static_cast<int8_t>(score.phase);
  result.cut = scored.cut;
  result.next_x = static_cast<uint8_t>(scored.next_x);
  result.replaces = !scored.cut && replaces(score, bounds_);
  if (result.replaces) {
    uint64_t least = first_replacer_.load();
    while (sequence < least && !first_replacer_.compare_exchange_weak(least, sequence)) {
    }
  }
}

// Takes up to `most` published candidates nobody took yet, in sequence, and
// scores them; false when there was none. A worker first shows, in `mine`,
// the number it is about to take, and clears it once the results are
// written (see scored_below).
bool StepRing::score_some(Scorer& scorer, uint64_t most, Progress* mine) {
  uint64_t next = claimed_.load(std::memory_order_relaxed);
  uint64_t end = 0;
  for (;;) {
    const uint64_t available = published_.load();
    if (next >= available) {
      if (mine != nullptr) mine->busy_from.store(kNoSequence);
      return false;
    }
    end = available - next < most ? available : next + most;
    if (mine != nullptr) mine->busy_from.store(next);
    if (claimed_.compare_exchange_weak(next, end)) break;
  }
  for (uint64_t sequence = next; sequence < end; ++sequence) score(sequence, scorer);
  if (mine != nullptr) mine->busy_from.store(kNoSequence);
  return true;
}

bool StepRing::help_score() {
  return score_some(*scorers_[0], 1, nullptr);
}

// A number below `claimed` was taken by a claim whose worker showed a
// number at most that one before taking it; so reading `claimed` first and
// then each worker's progress finds that worker still showing it (the
// candidate is not counted) or showing something later, written after its
// results. The main thread's own claims are done when it asks.
uint64_t StepRing::scored_below() const {
  uint64_t below = claimed_.load();
  for (int t = 1; t < threads_; ++t) {
    const uint64_t busy = progress_[static_cast<size_t>(t)].busy_from.load();
    if (busy < below) below = busy;
  }
  return below;
}

// A worker scores whatever is published; without work it spins a while,
// backing off so as not to keep the counters' cache lines busy, then sleeps
// until woken.
void StepRing::worker_loop(int index) {
  Scorer& scorer = *scorers_[static_cast<size_t>(index)];
  Progress* mine = &progress_[static_cast<size_t>(index)];
  int idle = 0;
  while (!stopping_.load(std::memory_order_relaxed)) {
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
    const uint32_t seen = wakeups_.load();
    sleeping_.fetch_add(1);
    if (claimed_.load() >= published_.load() && !stopping_.load()) wakeups_.wait(seen);
    sleeping_.fetch_sub(1);
    idle = 0;
  }
}

void StepRing::publish(uint64_t end) {
  published_.store(end);
  if (sleeping_.load() > 0) {
    wakeups_.fetch_add(1);
    wakeups_.notify_all();
  }
}

// Sequence numbers are never reused: the next call goes on after the last
// one published.
void StepRing::discard_rest() {
  const uint64_t end = published_.load();
  uint64_t taken = claimed_.load();
  while (taken < end && !claimed_.compare_exchange_weak(taken, end)) {
  }
  while (scored_below() < end) cpu_relax();
}

}  // namespace ondara
