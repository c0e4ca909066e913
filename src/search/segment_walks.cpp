#include "search/segment_walks.h"

#include "search/step_ring.h"

namespace ondara {

SegmentWalks::SegmentWalks() : segments_(std::make_unique<Segment[]>(kSegmentSlots)) {}

// The entry states follow one another by the jump of spacing draws. The
// walks see the segments only once closed_ is cleared, which is stored last.
void SegmentWalks::open(const DerivationInputs& inputs, const FlaggedLists& lists,
                        const PossibilityTable& table, uint32_t start, uint32_t spacing,
                        uint32_t overlap, int count) {
  if (count > kSegmentSlots) count = kSegmentSlots;
  inputs_ = inputs;
  lists_ = &lists;
  table_ = table;
  const StreamJump jump = stream_jump(spacing);
  uint32_t state = start;
  for (int t = 1; t < count; ++t) {
    state = jump.apply(state);
    Segment& segment = segments_[t];
    segment.first_offset = spacing * static_cast<uint32_t>(t);
    segment.start_state = state;
    segment.end_offset = segment.first_offset + spacing + overlap;
    segment.ready.store(0, std::memory_order_relaxed);
    segment.finished.store(false, std::memory_order_relaxed);
  }
  next_.store(1);
  count_.store(count);
  closed_.store(false);
}

// The walk stops at its end offset, when its records are full, or when the
// call closes; the state after its last step is written behind the records
// before it shows itself finished.
bool SegmentWalks::walk_one(CandidateBody& scratch) {
  walking_.fetch_add(1);
  if (closed_.load()) {
    walking_.fetch_sub(1);
    return false;
  }
  int t = next_.load();
  do {
    if (t >= count_.load()) {
      walking_.fetch_sub(1);
      return false;
    }
  } while (!next_.compare_exchange_weak(t, t + 1));
  Segment& segment = segments_[t];
  scratch.generator.table = table_;
  RandomSource random;
  random.set_state(segment.start_state);
  const uint32_t base = random.draws();
  uint32_t n = 0;
  for (; n < static_cast<uint32_t>(kSegmentSteps); ++n) {
    const uint32_t offset = segment.first_offset + (random.draws() - base);
    if (offset >= segment.end_offset || closed_.load(std::memory_order_relaxed)) break;
    WalkedStep& step = segment.steps[n];
    step.offset = offset;
    step.state = random.state();
    walk_candidate(inputs_, *lists_, scratch, random, step.derivation);
    segment.ready.store(n + 1, std::memory_order_release);
  }
  WalkedStep& end = segment.steps[n];
  end.offset = segment.first_offset + (random.draws() - base);
  end.state = random.state();
  segment.finished.store(true, std::memory_order_release);
  walking_.fetch_sub(1);
  return true;
}

// A walk that began before closed_ was set is waited for; one that begins
// after sees it and leaves at once.
void SegmentWalks::close() {
  closed_.store(true);
  while (walking_.load() != 0) cpu_relax();
}

void ChainFollower::start(const RandomSource& random) {
  base_draws_ = random.draws();
  own_offset_ = 0;
  follow_ = -1;
  follow_index_ = 0;
  stalls_ = 0;
  for (uint32_t& scan : scan_) scan = 0;
  any_ = false;
}

// Moves the scan of segment t past its records that begin before offset;
// when one begins exactly there, the chain goes on in t from it.
bool ChainFollower::switch_onto(const SegmentWalks& walks, int t, uint32_t offset) {
  const Segment& segment = walks.segment(t);
  const uint32_t ready = segment.ready.load(std::memory_order_acquire);
  uint32_t& scan = scan_[t];
  while (scan < ready && segment.steps[scan].offset < offset) ++scan;
  if (scan >= ready || segment.steps[scan].offset != offset) return false;
  follow_ = t;
  follow_index_ = scan;
  return true;
}

// Takes the next record of the segment followed, first moving on to the
// next segment if that one shares its offset. At the end of a finished
// segment the chain goes on here from the state after its last step; false
// then, and when the record is not written yet.
bool ChainFollower::take_from(const SegmentWalks& walks, RandomSource& random, WalkedStep& step) {
  const Segment& segment = walks.segment(follow_);
  const bool finished = segment.finished.load(std::memory_order_acquire);
  const uint32_t ready = segment.ready.load(std::memory_order_acquire);
  if (follow_index_ < ready) {
    const WalkedStep& record = segment.steps[follow_index_];
    const int after = follow_ + 1;
    if (after < walks.count() && record.offset >= walks.segment(after).first_offset &&
        switch_onto(walks, after, record.offset)) {
      return take_from(walks, random, step);
    }
    step = record;
    ++follow_index_;
    last_ = step;
    any_ = true;
    ++taken_;
    return true;
  }
  if (finished) {
    const WalkedStep& end = segment.steps[follow_index_];
    random.set_state(end.state);
    base_draws_ = random.draws() - end.offset;
    own_offset_ = end.offset;
    follow_ = -1;
  }
  return false;
}

// Walking here, the segment entered last at or before the offset is looked
// at first: it is the one that reaches furthest.
bool ChainFollower::next(const SegmentWalks& walks, const DerivationInputs& inputs,
                         const FlaggedLists& lists, CandidateBody& scratch, RandomSource& random,
                         WalkedStep& step) {
  if (follow_ >= 0) {
    if (take_from(walks, random, step)) {
      stalls_ = 0;
      return true;
    }
    if (follow_ >= 0) {
      if (++stalls_ < kPatience) return false;
      leave(inputs, lists, scratch, random);
    }
  }
  const int count = walks.count();
  for (int t = count - 1; t >= 1; --t) {
    if (walks.segment(t).first_offset > own_offset_) continue;
    if (own_offset_ < walks.segment(t).end_offset && switch_onto(walks, t, own_offset_)) {
      if (take_from(walks, random, step)) return true;
      if (follow_ >= 0) return false;
    }
    break;
  }
  step.offset = own_offset_;
  step.state = random.state();
  walk_candidate(inputs, lists, scratch, random, step.derivation);
  own_offset_ = random.draws() - base_draws_;
  last_ = step;
  any_ = true;
  ++walked_;
  return true;
}

// The segment followed is left after its last step taken, whose end is
// found by walking it again.
void ChainFollower::leave(const DerivationInputs& inputs, const FlaggedLists& lists,
                          CandidateBody& scratch, RandomSource& random) {
  random.set_state(last_.state);
  const uint32_t before = random.draws();
  Derivation again;
  walk_candidate(inputs, lists, scratch, random, again);
  own_offset_ = last_.offset + (random.draws() - before);
  base_draws_ = random.draws() - own_offset_;
  follow_ = -1;
  stalls_ = 0;
}

void ChainFollower::finish(const SegmentWalks& walks, const DerivationInputs& inputs,
                           const FlaggedLists& lists, CandidateBody& scratch,
                           RandomSource& random) {
  if (follow_ < 0) return;
  const Segment& segment = walks.segment(follow_);
  if (follow_index_ < segment.ready.load(std::memory_order_acquire) ||
      segment.finished.load(std::memory_order_acquire)) {
    random.set_state(segment.steps[follow_index_].state);
    own_offset_ = segment.steps[follow_index_].offset;
    follow_ = -1;
  } else {
    leave(inputs, lists, scratch, random);
  }
}

}  // namespace ondara
