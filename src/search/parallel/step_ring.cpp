#include "search/parallel/step_ring.h"

namespace ondara {

namespace {

// Candidates a worker takes at a time: consecutive ones, which share most of
// their instructions.
constexpr uint64_t kClaim = 4;
}  // namespace

StepRing::StepRing(WorkerPool* workers, std::unique_ptr<WorkerPool> own)
    : ring_(kRingSlots),
      results_(kRingSlots),
      start_body_(std::make_unique<CandidateBody>()),
      own_pool_(std::move(own)),
      pool_(workers != nullptr ? *workers : *own_pool_) {
  threads_ = pool_.threads();
  progress_ = std::vector<Progress>(static_cast<size_t>(threads_));
  for (int t = 0; t < threads_; ++t) scorers_.push_back(std::make_unique<Scorer>());
}

StepRing::StepRing(WorkerPool& workers) : StepRing(&workers, nullptr) {}

StepRing::StepRing(int threads) : StepRing(nullptr, std::make_unique<WorkerPool>(threads)) {
  pool_.assign(this, 1, pool_.workers());
}

// Its own pool's workers are stopped before the ring goes.
StepRing::~StepRing() {
  if (own_pool_) own_pool_->stop();
}

// The threads' bodies take the generator's table, which does not change
// while the search runs.
uint64_t StepRing::start_call(const TargetTable& targets, const float* bounds,
                              const DerivationInputs& inputs, const Organism& working) {
  targets_ = &targets;
  cycle_limit_ = working.cycle_limit;
  for (int k = 0; k < kPhaseCount; ++k) bounds_[k] = bounds[k];
  inputs_ = inputs;
  copy_body(*start_body_, working.instructions, working.count);
  for (const std::unique_ptr<Scorer>& scorer : scorers_) {
    scorer->body.generator.table = working.generator.table;
  }
  const uint64_t first = published_.load() + 1;
  start_body_of_ = first - 1;
  first_replacer_.store(kNoSequence);
  claimed_.store(first);
  published_.store(first);
  return first;
}

// Derives candidate into the scorer's body: first the body it builds on,
// unless the scorer holds it (the call's starting body is copied; any other
// is derived again from its creator's start state), then the candidate
// itself from its own. Returns whether the body is the one the scorer held,
// so that only instruction 1's expression changed.
bool StepRing::derive_into(const Candidate& candidate, Scorer& scorer) const {
  CandidateBody& body = scorer.body;
  bool kept = false;
  if (candidate.derivation.flags_cleared) {
    scorer.body_of = candidate.creator;
  } else if (scorer.body_of == candidate.creator) {
    kept = true;
  } else {
    if (candidate.creator == start_body_of_) {
      copy_body(body, start_body_->instructions, start_body_->count);
    } else {
      RandomSource creator;
      creator.set_state(candidate.creator_state);
      derive_candidate(inputs_, body.view(), creator);
    }
    scorer.body_of = candidate.creator;
  }
  RandomSource random;
  random.set_state(candidate.start_state);
  derive_candidate(inputs_, body.view(), random);
  return kept;
}

const CandidateBody& StepRing::rebuild(uint64_t sequence) {
  Scorer& own = *scorers_[0];
  own.body_of = kNoSequence;
  derive_into(ring_[sequence % kRingSlots], own);
  return own.body;
}

// Scores candidate `sequence` with the thread's program: its body derived
// again, with the flags cleared (a candidate that kept the body right after
// the candidate the program holds only changes instruction 1's expression),
// scored with the early exit; then the flags the runs set, and what folding
// needs of the body. The champions stay as they are while a call runs, so
// whether the candidate replaces one is known here too. The least replacing
// number is kept.
void StepRing::score(uint64_t sequence, Scorer& scorer) {
  const Candidate& candidate = ring_[sequence % kRingSlots];
  CompiledProgram& program = scorer.program;
  const CandidateBody& body = scorer.body;
  const bool kept = derive_into(candidate, scorer);
  if (kept && scorer.holds + 1 == sequence) {
    program.set_expression(1, body.instructions[1].expression);
    program.clear_flags();
  } else {
    program.load(body.instructions, body.count, cycle_limit_);
  }
  scorer.holds = sequence;
  StepScore& result = results_[sequence % kRingSlots].score;
  score_loaded(program, body, *targets_, bounds_, result);
  if (result.replaces) {
    uint64_t least = first_replacer_.load();
    while (sequence < least && !first_replacer_.compare_exchange_weak(least, sequence)) {
    }
  }
}

// Takes up to `most` published candidates nobody took yet, in sequence,
// and scores them; false when there was none. A worker first shows, in
// `mine`, the number it is about to take, and clears it once the results
// are written (see scored_below) or once its claim failed. Whatever it
// showed may have kept scored_below down, so after clearing it the worker
// wakes the main thread if that waits for scores.
bool StepRing::score_some(Scorer& scorer, uint64_t most, Progress* mine) {
  uint64_t next = claimed_.load(std::memory_order_relaxed);
  uint64_t end = 0;
  bool shown = false;
  for (;;) {
    const uint64_t available = published_.load();
    if (next >= available) {
      if (shown) stop_showing(*mine);
      return false;
    }
    end = available - next < most ? available : next + most;
    if (mine != nullptr) {
      mine->busy_from.store(next);
      shown = true;
    }
    if (claimed_.compare_exchange_weak(next, end)) break;
  }
  for (uint64_t sequence = next; sequence < end; ++sequence) score(sequence, scorer);
  if (shown) stop_showing(*mine);
  return true;
}

void StepRing::stop_showing(Progress& mine) {
  mine.busy_from.store(kNoSequence);
  pool_.wake_main();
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

bool StepRing::work(int worker) {
  const size_t index = static_cast<size_t>(worker);
  return score_some(*scorers_[index], kClaim, &progress_[index]);
}

// A worker that finished a claim before the main thread showed it waits
// cleared its progress before, so scored_below shows it; one that finished
// after wakes it (stop_showing).
void StepRing::wait_for_scores(uint64_t scored_end) {
  pool_.wait_until([&] { return scored_below() > scored_end; });
}

void StepRing::publish(uint64_t end) {
  published_.store(end);
  pool_.wake_workers(this);
}

// Sequence numbers are never reused: the next call goes on after the last
// one published.
void StepRing::discard_rest() {
  const uint64_t end = published_.load();
  uint64_t taken = claimed_.load();
  while (taken < end && !claimed_.compare_exchange_weak(taken, end)) {
  }
  // Below end, every candidate not yet scored is held by a worker's claim.
  for (uint64_t below = scored_below(); below < end; below = scored_below()) {
    wait_for_scores(below);
  }
}

}  // namespace ondara
