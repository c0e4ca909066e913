#include "search/parallel/segment_chain.h"

namespace ondara {

namespace {

// Steps a segment is meant to cover past its entry, and how many more it may
// go on into the next one's, until the two chains meet.
constexpr double kSegmentSpan = 96.0;
// The same for segments that only walk: fewer of them, so that a call's
// records take less memory.
constexpr double kWalkingSegmentSpan = 192.0;
constexpr double kOverlapSteps = 192.0;
// Steps a segment only walks before it scores: about what it takes to meet
// the true chain (16 on average, measured on the example).
constexpr uint32_t kWalkFirst = 24;

}  // namespace

SegmentChain::SegmentChain(SegmentPool& segments)
    : segments_of_(segments),
      program_(segments.main_worker().program),
      body_(segments.main_worker().body),
      start_body_(std::make_unique<CandidateBody>()),
      scratch_(std::make_unique<CandidateBody>()) {}

// The champions do not change within a call (a replacement ends it), so the
// bounds, the derivations and the segments' scores hold until then. A call
// long enough is split into segments spaced by the draws kSegmentSpan steps
// took on average in the calls so far. In a scored chain the first stretch
// is the main thread's own: it derives and scores those steps itself rather
// than wait for a worker's records of them, so that a call ended by a
// replacement within a few dozen steps costs about what it costs on one
// thread.
void SegmentChain::start(const SearchState& state, const RandomSource& random, uint64_t max_steps,
                         double draws_per_step, bool walked) {
  walked_ = walked;
  walk_time_ = {};
  inputs_ = DerivationInputs{&state.best, &state.params, &state.generation};
  targets_ = &state.targets;
  list_flagged(state.best, flagged_);
  champion_bounds(state.best, bounds_);
  const Organism& working = state.organism;
  cycle_limit_ = working.cycle_limit;
  body_.generator.table = working.generator.table;
  scratch_->generator.table = working.generator.table;
  copy_body(*start_body_, working.instructions, working.count);
  creator_ = kNoCreator;
  creator_state_ = 0;
  body_valid_ = false;
  program_valid_ = false;
  base_draws_ = random.draws();
  own_offset_ = 0;
  follow_ = -1;
  for (uint32_t& scan : scan_) scan = 0;
  segments_ = 0;
  if (max_steps < kLeastSegmentedCall) return;
  CallSetup setup;
  setup.inputs = inputs_;
  setup.lists = &flagged_;
  setup.walk_first = kWalkFirst;
  setup.table = &working.generator.table;
  setup.targets = targets_;
  setup.bounds = bounds_;
  setup.cycle_limit = cycle_limit_;
  setup.start_state = random.state();
  setup.start_body = start_body_.get();
  const double span = walked_ ? kWalkingSegmentSpan : kSegmentSpan;
  setup.spacing = static_cast<uint32_t>(draws_per_step * span) + 1;
  setup.overlap = static_cast<uint32_t>(draws_per_step * kOverlapSteps);
  setup.overlap_steps = static_cast<uint32_t>(kOverlapSteps);
  const double segments = static_cast<double>(max_steps) / span + 0.5;
  setup.count = segments < kSegmentsPerCall ? static_cast<int>(segments) : kSegmentsPerCall;
  // A call too short for one segment is walked here, with none followed.
  if (setup.count < 1) return;
  setup.walk_only = walked_;
  setup.main_first = !walked_;
  segments_of_.open(setup);
  segments_ = segments_of_.count();
  spacing_ = setup.spacing;
  freed_ = 0;
  follow_ = setup.main_first ? -1 : 0;
  follow_index_ = 0;
  follow_ready_ = 0;
  switch_offset_ = 0;
}

// Moves the scan of segment t past its records that begin before offset;
// when one begins exactly there, the chain goes on in t from it.
bool SegmentChain::switch_onto(int t, uint32_t offset) {
  const Segment& segment = segments_of_.segment(t);
  const uint32_t ready = segment.ready.load(std::memory_order_acquire);
  uint32_t scan = scan_[SegmentPool::slot_of(t)];
  while (scan < ready && segment.steps[scan].offset < offset) ++scan;
  scan_[SegmentPool::slot_of(t)] = scan;
  if (scan >= ready || segment.steps[scan].offset != offset) return false;
  follow_ = t;
  follow_index_ = scan;
  follow_ready_ = ready;
  switch_offset_ = offset;
  return true;
}

// The chain reads no segment below t - 1 again (it goes on in t or later,
// and may only look back into the one before): their slots go to later
// segments, with their scans from the start. A call of no more segments
// than slots frees none.
void SegmentChain::release_before(int t) {
  if (segments_ <= kSegmentSlots || t - 1 <= freed_) return;
  const int freed = segments_of_.release_below(t - 1);
  for (; freed_ < freed; ++freed_) scan_[SegmentPool::slot_of(freed_)] = 0;
}

// Makes body_ the body the true chain's next step would keep: the call's
// starting body copied, or its creator derived again from its start state.
void SegmentChain::ensure_true_body() {
  if (body_valid_ && body_of_ == creator_) return;
  if (creator_ == kNoCreator) {
    copy_body(body_, start_body_->instructions, start_body_->count);
  } else {
    RandomSource again;
    again.set_state(creator_state_);
    derive_candidate(inputs_, body_.view(), again);
  }
  body_of_ = creator_;
  body_valid_ = true;
}

// Derives the step beginning at offset with random and scores it here into
// own_score_; a step that keeps the body only changes instruction 1's
// expression in the program when the program holds that body.
Derivation SegmentChain::score_here(RandomSource& random, uint32_t offset) {
  ensure_true_body();
  const Derivation derivation = derive_candidate(inputs_, body_.view(), random);
  if (derivation.flags_cleared) body_of_ = offset;
  if (!derivation.flags_cleared && program_valid_ && program_of_ == body_of_) {
    program_.set_expression(1, body_.instructions[1].expression);
    program_.clear_flags();
  } else {
    program_.load(body_.instructions, body_.count, cycle_limit_);
    program_of_ = body_of_;
    program_valid_ = true;
  }
  score_loaded(program_, body_, *targets_, bounds_, own_score_);
  return derivation;
}

// The next step of the true chain: the next record of the segment followed
// (moving on to the next segment where both share an offset), with its
// score when the step that made its body lies on the true chain too; at the
// end of a finished segment the chain goes on here from the state after its
// last step. Walking here, a segment that recorded a step beginning at the
// same offset takes over.
ChainStep SegmentChain::next(RandomSource& random) {
  for (;;) {
    if (follow_ >= 0 && follow_index_ >= follow_ready_) {
      // The records known to be written are used up: the segment's count is
      // read again (only then: its worker writes it at every step, so each
      // read is likely a miss), and waited for if need be.
      const Segment& segment = segments_of_.segment(follow_);
      if (segment.ready.load(std::memory_order_acquire) <= follow_index_ &&
          !segment.finished.load(std::memory_order_acquire)) {
        // Rather than wait, the main thread works on a segment nobody took
        // (not on a walked call: it hands the steps on).
        if (!walked_ && segments_of_.take_one()) {
          body_valid_ = false;
          program_valid_ = false;
          continue;
        }
        // Timed for the share of walking threads (read in walked chains).
        const auto began = std::chrono::steady_clock::now();
        segments_of_.wait_for(follow_, follow_index_);
        walk_time_ += std::chrono::steady_clock::now() - began;
      }
      // Finished first: the count read after it is then the last.
      const bool finished = segment.finished.load(std::memory_order_acquire);
      follow_ready_ = segment.ready.load(std::memory_order_acquire);
      if (finished && follow_index_ >= follow_ready_) {
        const ScoredStep& end = segment.steps[follow_index_];
        random.set_state(end.state);
        own_offset_ = end.offset;
        base_draws_ = random.draws() - own_offset_;
        // A walk that went on into the next segment goes on with the same
        // chain: its records count as taken on where this one's were.
        const int after = follow_ + 1;
        if (after < segments_of_.prepared() &&
            segments_of_.segment(after).continues.load(std::memory_order_relaxed)) {
          follow_ = after;
          follow_index_ = 0;
          follow_ready_ = 0;
          release_before(follow_);
          continue;
        }
        follow_ = -1;
        continue;
      }
    }
    if (follow_ >= 0) {
      const Segment& segment = segments_of_.segment(follow_);
      const ScoredStep& record = segment.steps[follow_index_];
      ++follow_index_;

      ChainStep step{record.offset, record.state, record.derivation, &record.score};
      if (walked_) return step;
      if (record.creator_offset == kNoCreator || record.creator_offset < switch_offset_) {
        RandomSource again;
        again.set_state(record.state);
        score_here(again, record.offset);
        step.score = &own_score_;
      }
      return step;
    }
    // The latest segment entered at or before the offset, and the one
    // before it, which may go on a little way into its stretch (segments
    // without their slots yet have no records).
    if (segments_ > 0) {
      int t = static_cast<int>(own_offset_ / spacing_);
      const int prepared = segments_of_.prepared();
      if (t >= prepared) t = prepared - 1;
      if (t >= segments_) t = segments_ - 1;
      release_before(t);
      if (switch_onto(t, own_offset_) || (t > freed_ && switch_onto(t - 1, own_offset_))) {
        release_before(follow_);
        continue;
      }
    }
    ChainStep step;
    step.offset = own_offset_;
    step.state = random.state();
    if (walked_) {
      const auto began = std::chrono::steady_clock::now();
      step.derivation = walk_here(random);
      walk_time_ += std::chrono::steady_clock::now() - began;
    } else {
      step.derivation = score_here(random, own_offset_);
      step.score = &own_score_;
    }

    own_offset_ = random.draws() - base_draws_;
    return step;
  }
}

// The body of step derived again on the true body; the main thread's
// program is then free for settling owed runs, and holds nothing a next
// step could build on.
const CandidateBody& SegmentChain::rebuild(const ChainStep& step) {
  ensure_true_body();
  RandomSource again;
  again.set_state(step.state);
  derive_candidate(inputs_, body_.view(), again);
  program_valid_ = false;
  return body_;
}

// Puts random in the state after the last step: walking here, it is there
// already; following a segment, the next record (or the segment's end) says
// it, or else the last step is walked again.
void SegmentChain::end_random(RandomSource& random, const ChainStep& last) {
  if (follow_ < 0) return;
  const Segment& segment = segments_of_.segment(follow_);
  if (follow_index_ < segment.ready.load(std::memory_order_acquire) ||
      segment.finished.load(std::memory_order_acquire)) {
    random.set_state(segment.steps[follow_index_].state);
    own_offset_ = segment.steps[follow_index_].offset;
  } else {
    random.set_state(last.state);
    const uint32_t before = random.draws();
    Derivation again;
    walk_candidate(inputs_, flagged_, *scratch_, random, again);
    own_offset_ = last.offset + (random.draws() - before);
  }
  follow_ = -1;
}

// Walks the step beginning at random's state here.
Derivation SegmentChain::walk_here(RandomSource& random) {
  Derivation derivation;
  walk_candidate(inputs_, flagged_, *scratch_, random, derivation);
  return derivation;
}

}  // namespace ondara
