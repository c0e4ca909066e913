#include "search/parallel/segment_scoring.h"

#include <cstdlib>
#include <new>

#include "search/parallel/spin_wait.h"

namespace ondara {

void SegmentPool::Release::operator()(ScoredStep* steps) const {
  std::free(steps);
}

// The records are zeroed pages from calloc, written before they are read
// (a record is an aggregate, so the bytes are one), and resident only once
// written.
SegmentPool::SegmentPool(WorkerPool* workers, std::unique_ptr<WorkerPool> own)
    : segments_(std::make_unique<Segment[]>(kSegmentSlots)),
      records_of_segments_(static_cast<ScoredStep*>(std::calloc(
          static_cast<size_t>(kSegmentSlots) * (kSegmentSteps + 1), sizeof(ScoredStep)))),
      start_body_(std::make_unique<CandidateBody>()),
      own_pool_(std::move(own)),
      pool_(workers != nullptr ? *workers : *own_pool_) {
  if (!records_of_segments_) throw std::bad_alloc();
  for (int t = 0; t < kSegmentSlots; ++t) {
    segments_[t].steps = records_of_segments_.get() + static_cast<size_t>(t) * (kSegmentSteps + 1);
  }
  // The main thread's first, then one for each worker.
  for (int t = 0; t < pool_.threads(); ++t) workers_.push_back(std::make_unique<Worker>());
}

SegmentPool::SegmentPool(WorkerPool& workers) : SegmentPool(&workers, nullptr) {}

SegmentPool::SegmentPool(int threads)
    : SegmentPool(nullptr, std::make_unique<WorkerPool>(threads)) {
  pool_.assign(this, 1, pool_.workers());
}

// Its own pool's workers are stopped before the segments go.
SegmentPool::~SegmentPool() {
  close();
  if (own_pool_) own_pool_->stop();
}

// The entries follow one another by the jump of spacing draws. The workers
// see the segments only once closed_ is cleared, which is stored last.
void SegmentPool::open(const CallSetup& setup) {
  setup_ = setup;
  lists_ = *setup.lists;
  for (int k = 0; k < kPhaseCount; ++k) bounds_[k] = setup.bounds[k];
  setup_.bounds = bounds_;
  table_ = *setup.table;
  const int count = setup.count < kSegmentsPerCall ? setup.count : kSegmentsPerCall;
  jump_ = stream_jump(setup.spacing);
  next_start_state_ = setup.start_state;
  count_.store(count);
  prepared_.store(0);
  freed_ = 0;
  for (int t = 0; t < count && t < kSegmentSlots; ++t) prepare(t);
  copy_body(*start_body_, setup.start_body->instructions, setup.start_body->count);
  cutoff_.store(kNoCutoff);
  cutoff_segment_.store(kSegmentsPerCall);
  // A first segment that is the main thread's own is finished before it
  // begins: no records, its end where the call starts.
  if (setup.main_first && count > 0) {
    Segment& first = segments_[0];
    first.steps[0].offset = 0;
    first.steps[0].state = setup.start_state;
    first.finished.store(true, std::memory_order_relaxed);
  }
  next_.store(setup.main_first ? 1 : 0);
  closed_.store(false);
  if (count > 0) pool_.wake_workers(this);
}

// Gives segment t (the next after the prepared ones) its slot: its entry,
// its end, no records. Only then may a worker take it or the segment before
// it look into it, so prepared_ is stored last.
void SegmentPool::prepare(int t) {
  if (t > 0) next_start_state_ = jump_.apply(next_start_state_);
  Segment& segment = segments_[slot_of(t)];
  segment.first_offset = setup_.spacing * static_cast<uint32_t>(t);
  segment.start_state = next_start_state_;
  segment.end_offset = segment.first_offset + setup_.spacing + setup_.overlap;
  segment.ready.store(0, std::memory_order_relaxed);
  segment.finished.store(false, std::memory_order_relaxed);
  segment.continues.store(false, std::memory_order_relaxed);
  prepared_.store(t + 1);
}

// A segment that nobody took is claimed here so that nobody takes it later;
// one that was taken is freed once finished: its worker no longer writes it,
// and the worker of the segment before it (finished too, being freed
// before) no longer looks into it. Workers waiting for a slot are woken.
int SegmentPool::release_below(int t) {
  const int count = count_.load(std::memory_order_relaxed);
  bool freed_any = false;
  while (freed_ < t) {
    int untaken = freed_;
    const bool claimed =
        next_.load() == untaken && next_.compare_exchange_strong(untaken, freed_ + 1);
    if (!claimed && !segments_[slot_of(freed_)].finished.load(std::memory_order_acquire)) break;
    const int later = freed_ + kSegmentSlots;
    ++freed_;
    if (later < count) {
      prepare(later);
      freed_any = true;
    }
  }
  if (freed_any) pool_.wake_workers(this);
  return freed_;
}

// A worker that began a segment before closed_ was set is waited for; one
// that begins after sees it and leaves at once (Dekker's pattern on
// sequentially consistent atomics, with working_).
void SegmentPool::close() {
  closed_.store(true);
  while (working_.load() != 0) cpu_relax();
}

// Shows `ready` records of segment. A record's count is stored without a
// fence (one per step would drain the stores of its scoring), so a main
// thread that shows it waits just then may miss it and sleep: it is woken by
// the next record, or at the latest by the last, which the segment's end
// shows with the sequentially consistent store and load of Dekker's pattern
// (the main thread shows its sign before it reads the count again).
void SegmentPool::shown(Segment& segment, uint32_t ready, bool last) {
  if (last) {
    segment.ready.store(ready);
    segment.finished.store(true);
  } else {
    segment.ready.store(ready, std::memory_order_release);
  }
  pool_.wake_main(last ? std::memory_order_seq_cst : std::memory_order_relaxed);
}

// Derives every step from the segment's entry until its end offset, its
// records are full, the call closes, it reaches a step the next segment
// recorded and scored on a body of its own, or it passes the cutoff; a step
// that replaces a champion is its last and sets the cutoff. Reaching the
// next segment's entry before anybody took it, it takes it and goes on there
// with the same chain, body and program. Its first steps are most likely
// not the call's, so they are only walked; then until the first step that
// rewrites the organism the body is unknown and nothing is scored; after it, each
// step is scored on the worker's body, a step that keeps the body only
// changing instruction 1's expression in the program.
void SegmentPool::score_segment(int t, Worker& worker) {
  CandidateBody& body = worker.body;
  CompiledProgram& program = worker.program;
  body.generator.table = table_;
  RandomSource random;
  random.set_state(segments_[slot_of(t)].start_state);
  // Offsets count from the entry of the segment first taken, also in the
  // segments this walk goes on into.
  const uint32_t origin = segments_[slot_of(t)].first_offset;
  const uint32_t base = random.draws();
  // Segment 0 begins the call: its first steps build on the call's starting
  // body, which counts as made at offset 0, and none is only walked.
  uint32_t creator = kNoCreator;
  uint32_t walk_first = setup_.walk_first;
  if (t == 0 && !setup_.walk_only) {
    copy_body(body, start_body_->instructions, start_body_->count);
    program.load(body.instructions, body.count, setup_.cycle_limit);
    creator = 0;
    walk_first = 0;
  }
  for (;;) {
    Segment& segment = segments_[slot_of(t)];
    // The next segment, where this one's chain may meet its own, once it
    // has its slot; without, this one stops as the last would.
    Segment* after =
        t + 1 < prepared_.load(std::memory_order_acquire) ? &segments_[slot_of(t + 1)] : nullptr;
    uint32_t scan = 0;
    uint32_t after_ready = 0;  // records of the next segment known to be written
    uint32_t past = 0;         // steps begun within the next segment's stretch
    bool goes_on = false;
    uint32_t n = 0;
    for (; n < static_cast<uint32_t>(kSegmentSteps); ++n) {
      const uint32_t offset = origin + (random.draws() - base);
      if (closed_.load(std::memory_order_relaxed)) break;
      if (offset > cutoff_.load(std::memory_order_relaxed)) break;
      if (after == nullptr && offset >= segment.end_offset) break;
      // Chains meet after a number of steps rather than of draws, and one
      // step may take a thousand draws, so the way into the next stretch is
      // counted in steps.
      if (after != nullptr && offset >= after->first_offset) {
        if (past++ == setup_.overlap_steps) break;
        if (meets(*after, offset, scan, after_ready, setup_.walk_only)) break;
        // Nobody took the next segment yet: this walk takes it and goes on
        // into it from here, with no entry to meet.
        int untaken = t + 1;
        if (next_.load() == untaken && next_.compare_exchange_strong(untaken, t + 2)) {
          after->continues.store(true, std::memory_order_relaxed);
          goes_on = true;
          break;
        }
      }
      ScoredStep& step = segment.steps[n];
      step.offset = offset;
      step.state = random.state();
      if (n < walk_first || setup_.walk_only) {
        walk_candidate(setup_.inputs, lists_, body, random, step.derivation);
        step.creator_offset = kNoCreator;
        shown(segment, n + 1, false);
        continue;
      }
      derive_candidate(setup_.inputs, body.view(), random, step.derivation);
      if (step.derivation.flags_cleared) {
        creator = offset;
        program.load(body.instructions, body.count, setup_.cycle_limit);
      } else if (creator != kNoCreator) {
        program.set_expression(1, body.instructions[1].expression);
        program.clear_flags();
      }
      step.creator_offset = creator;
      if (creator == kNoCreator) {
        shown(segment, n + 1, false);
        continue;
      }
      score_loaded(program, body, *setup_.targets, bounds_, step.score);
      shown(segment, n + 1, false);
      if (step.score.replaces) {
        cut_at(t, offset);
        ++n;
        break;
      }
    }
    ScoredStep& end = segment.steps[n];
    end.offset = origin + (random.draws() - base);
    end.state = random.state();
    shown(segment, n, true);
    if (!goes_on) return;
    ++t;
    walk_first = 0;
  }
}

// Whether segment `after` recorded a step beginning at offset that made its
// own body and was scored (in a call whose segments only walk, any step
// beginning there), moving scan past its records that begin before it: from
// there on the chain is after's, every score of it on a body made on the
// chain, and the segment that got there stops. after's count of records is
// read again only once scan has reached the one known (ready): the segment
// writes it at every step, so each read is likely a miss, and its records
// usually lie well ahead of the offset.
bool SegmentPool::meets(const Segment& after, uint32_t offset, uint32_t& scan, uint32_t& ready,
                        bool any_step) const {
  for (;;) {
    while (scan < ready && after.steps[scan].offset < offset) ++scan;
    if (scan < ready) break;
    const uint32_t now = after.ready.load(std::memory_order_acquire);
    if (now == ready) return false;
    ready = now;
  }
  return after.steps[scan].offset == offset &&
         (any_step || after.steps[scan].creator_offset == offset);
}

// Lowers the cutoff to offset, in segment t, if it lies below; segments
// after the lowest such t are not taken.
void SegmentPool::cut_at(int t, uint32_t offset) {
  uint32_t cutoff = cutoff_.load();
  while (offset < cutoff && !cutoff_.compare_exchange_weak(cutoff, offset)) {
  }
  int segment = cutoff_segment_.load();
  while (t < segment && !cutoff_segment_.compare_exchange_weak(segment, t)) {
  }
}

void SegmentPool::clear_cutoff() {
  cutoff_.store(kNoCutoff);
  cutoff_segment_.store(kSegmentsPerCall);
  pool_.wake_workers(this);
}

bool SegmentPool::take_one() {
  return score_one(*workers_[0]);
}

bool SegmentPool::score_one(Worker& worker) {
  working_.fetch_add(1);
  if (closed_.load()) {
    working_.fetch_sub(1);
    return false;
  }
  int t = next_.load();
  do {
    if (t >= prepared_.load() || t > cutoff_segment_.load()) {
      working_.fetch_sub(1);
      return false;
    }
  } while (!next_.compare_exchange_weak(t, t + 1));
  score_segment(t, worker);
  working_.fetch_sub(1);
  return true;
}

void SegmentPool::wait_for(int t, uint32_t index) {
  const Segment& segment = segments_[slot_of(t)];
  pool_.wait_until([&] { return segment.ready.load() > index || segment.finished.load(); });
}

}  // namespace ondara
