#include "search/parallel/segment_scoring.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <memory>

#include "random/seed_source.h"
#include "search/parallel/spin_wait.h"
#include "search/parallel/worker_pool.h"
#include "search/reference_step.h"
#include "search/step_rules.h"
#include "support/example_search.h"

namespace ondara {
namespace {

// One step of the true chain of a call, walked one by one from its start.
struct TrueStep {
  uint32_t state = 0;
  Derivation derivation;
  BoundedScore score;  // by the reference scoring of the step's candidate
};

// A call on the example after 3,000 reference steps: its setup (`count`
// segments 3,000 draws apart) and the true chain over every segment's range,
// walked and scored here one step at a time from the call's start (the
// reference derivation into the working organism, scored by the reference
// scoring), keyed by offset.
struct PreparedCall {
  std::unique_ptr<SearchState> state;
  float bounds[kPhaseCount] = {};
  FlaggedLists lists;
  std::unique_ptr<CandidateBody> start_body = std::make_unique<CandidateBody>();
  CallSetup setup;
  std::map<uint32_t, TrueStep> chain;
};

std::unique_ptr<PreparedCall> prepared_call(int count = 8) {
  auto call = std::make_unique<PreparedCall>();
  RandomSource random;
  SequenceSeedSource seeds(5);
  call->state = testing::started_example_search(seeds, random);
  SearchState& state = *call->state;
  while (state.step < 3000) reference_step(state, random, seeds);
  champion_bounds(state.best, call->bounds);
  list_flagged(state.best, call->lists);
  copy_body(*call->start_body, state.organism.instructions, state.organism.count);

  CallSetup& setup = call->setup;
  setup.inputs = DerivationInputs{&state.best, &state.params, &state.generation};
  setup.lists = &call->lists;
  setup.table = &state.organism.generator.table;
  setup.targets = &state.targets;
  setup.bounds = call->bounds;
  setup.cycle_limit = state.organism.cycle_limit;
  setup.start_state = random.state();
  setup.start_body = call->start_body.get();
  setup.spacing = 3000;
  setup.overlap = 2000;
  setup.overlap_steps = 64;
  setup.walk_first = 24;
  setup.count = count;

  auto working = std::make_unique<SearchState>(state);
  RandomSource walker = random;
  const uint32_t base = walker.draws();
  while (walker.draws() - base < setup.spacing * (setup.count + 3) + setup.overlap) {
    TrueStep step;
    const uint32_t offset = walker.draws() - base;
    step.state = walker.state();
    step.derivation = derive_candidate(*working, walker);
    compile_all(working->organism);
    step.score = score_candidate_bounded(working->organism, working->targets, call->bounds);
    call->chain[offset] = step;
  }
  return call;
}

// Segments entered anywhere in the stream record, from the first step they
// share with the true chain on, nothing but the chain's own steps, and score
// every step whose body was made on the chain as the reference scoring does.
// The segments run on worker threads, none of them followed.
TEST(SegmentPool, ThreadsRecordTheTrueChainOnceTheyMeetIt) {
  auto call = prepared_call();
  const CallSetup& setup = call->setup;
  const float* bounds = call->bounds;
  const std::map<uint32_t, TrueStep>& chain = call->chain;

  SegmentPool pool(4);
  pool.open(setup);
  // Segments past a step one of them found to replace a champion are not
  // taken; the others all finish.
  int taken = 0;
  for (int t = 0; t < setup.count; ++t) {
    while (!pool.taken(t) && pool.segment(t).first_offset <= pool.cutoff()) cpu_relax();
    if (!pool.taken(t)) break;
    pool.wait_for(t, kSegmentSteps);
    ++taken;
  }
  int met = 0;
  int scored = 0;
  for (int t = 0; t < taken; ++t) {
    const Segment& segment = pool.segment(t);
    ASSERT_TRUE(segment.finished.load());
    const uint32_t ready = segment.ready.load();
    uint32_t meeting = 0;
    bool on_chain = false;
    for (uint32_t i = 0; i < ready; ++i) {
      const ScoredStep& record = segment.steps[i];
      const auto found = chain.find(record.offset);
      if (!on_chain && found == chain.end()) continue;
      if (!on_chain) meeting = record.offset;
      on_chain = true;
      ASSERT_NE(found, chain.end()) << "segment " << t << " left the chain at " << record.offset;
      const TrueStep& truth = found->second;
      ASSERT_EQ(record.state, truth.state);
      ASSERT_EQ(record.derivation.slot, truth.derivation.slot);
      ASSERT_EQ(record.derivation.variation, truth.derivation.variation);
      ASSERT_EQ(record.derivation.changed_instruction, truth.derivation.changed_instruction);
      if (record.creator_offset == kNoCreator || record.creator_offset < meeting) continue;
      ++scored;
      // Where a cut candidate stops may differ between the two scorings
      // (the runs it skipped are owed and run later all the same); whether
      // it is cut may not.
      ASSERT_EQ(record.score.cut, truth.score.cut) << t << " " << record.offset;
      if (!truth.score.cut) {
        ASSERT_EQ(record.score.phase, truth.score.score.phase) << t << " " << record.offset;
        ASSERT_EQ(std::bit_cast<uint32_t>(record.score.error),
                  std::bit_cast<uint32_t>(truth.score.score.error));
        ASSERT_EQ(record.score.replaces, replaces(truth.score.score, bounds));
      }
    }
    if (on_chain) ++met;
    if (t == 0) {
      EXPECT_EQ(meeting, 0u) << "segment 0 enters at the call's start";
    }
  }
  pool.close();
  EXPECT_GE(taken, 4);
  EXPECT_GE(met, taken - 1);
  EXPECT_GT(scored, 300);
}

// Segments of a call that only walk record the same chain, from where they
// meet it, and score nothing; with no replacement to find, every segment is
// taken, here by two of the pool's three workers (the third has no work).
TEST(SegmentPool, WalkingSegmentsRecordTheTrueChainAndScoreNothing) {
  auto call = prepared_call();
  CallSetup setup = call->setup;
  setup.walk_only = true;
  const std::map<uint32_t, TrueStep>& chain = call->chain;

  // The workers stop before the segments go.
  struct TwoOfThree {
    WorkerPool workers{4};
    SegmentPool pool{workers};
    TwoOfThree() { workers.assign(&pool, 1, 2); }
    ~TwoOfThree() { workers.stop(); }
  };
  auto shared = std::make_unique<TwoOfThree>();
  SegmentPool& pool = shared->pool;
  pool.open(setup);
  for (int t = 0; t < setup.count; ++t) {
    while (!pool.taken(t)) cpu_relax();
    pool.wait_for(t, kSegmentSteps);
  }
  int met = 0;
  uint32_t on_chain_records = 0;
  for (int t = 0; t < setup.count; ++t) {
    const Segment& segment = pool.segment(t);
    ASSERT_TRUE(segment.finished.load());
    bool on_chain = false;
    for (uint32_t i = 0; i < segment.ready.load(); ++i) {
      const ScoredStep& record = segment.steps[i];
      ASSERT_EQ(record.creator_offset, kNoCreator) << "segment " << t << " scored a step";
      const auto found = chain.find(record.offset);
      if (!on_chain && found == chain.end()) continue;
      on_chain = true;
      ASSERT_NE(found, chain.end()) << "segment " << t << " left the chain at " << record.offset;
      ASSERT_EQ(record.state, found->second.state);
      ASSERT_EQ(record.derivation.slot, found->second.derivation.slot);
      ASSERT_EQ(record.derivation.variation, found->second.derivation.variation);
      ++on_chain_records;
    }
    if (t == 0) {
      ASSERT_GT(segment.ready.load(), 0u);
      EXPECT_EQ(segment.steps[0].offset, 0u) << "segment 0 enters at the call's start";
    }
    if (on_chain) ++met;
  }
  pool.close();
  EXPECT_GE(met, setup.count - 1);
  EXPECT_GT(on_chain_records, 300u);
}

// A call of more segments than the ring has slots: each segment gets the
// slot of the one kSegmentSlots before it once that one is released, and
// records the true chain there like the first ones. The test follows as the
// main thread would, releasing every segment before the one it reads.
TEST(SegmentPool, SegmentsBeyondTheSlotsReuseThemAndRecordTheTrueChain) {
  const int count = kSegmentSlots * 2 + 5;
  auto call = prepared_call(count);
  CallSetup setup = call->setup;
  setup.walk_only = true;  // nothing scored, so no cutoff stops a segment
  const std::map<uint32_t, TrueStep>& chain = call->chain;

  SegmentPool pool(4);
  pool.open(setup);
  EXPECT_EQ(pool.prepared(), kSegmentSlots) << "the first segments have their slots at once";
  int met = 0;
  for (int t = 0; t < count; ++t) {
    while (!pool.taken(t)) {
      ASSERT_LE(pool.release_below(t), t);
      cpu_relax();
    }
    EXPECT_LE(pool.prepared(), pool.release_below(t) + kSegmentSlots) << "segment " << t;
    pool.wait_for(t, kSegmentSteps);
    const Segment& segment = pool.segment(t);
    ASSERT_TRUE(segment.finished.load());
    EXPECT_EQ(segment.first_offset, setup.spacing * static_cast<uint32_t>(t));
    bool on_chain = false;
    for (uint32_t i = 0; i < segment.ready.load(); ++i) {
      const ScoredStep& record = segment.steps[i];
      ASSERT_GE(record.offset, segment.first_offset) << "segment " << t << " holds older records";
      const auto found = chain.find(record.offset);
      if (!on_chain && found == chain.end()) continue;
      on_chain = true;
      ASSERT_NE(found, chain.end()) << "segment " << t << " left the chain at " << record.offset;
      ASSERT_EQ(record.state, found->second.state) << "segment " << t;
      ASSERT_EQ(record.derivation.slot, found->second.derivation.slot) << "segment " << t;
    }
    if (on_chain) ++met;
  }
  EXPECT_EQ(pool.release_below(count), count);
  pool.close();
  EXPECT_GE(met, count - 2);
}

// A call whose first stretch is the main thread's own gives segment 0 to
// nobody: it counts as taken and finished, with no records and its end at
// the call's start, and its slot is freed at once; the workers take the
// segments after it, which record the true chain as ever.
TEST(SegmentPool, AFirstStretchOfTheMainThreadIsTakenByNoWorker) {
  auto call = prepared_call();
  CallSetup setup = call->setup;
  setup.walk_only = true;  // nothing scored, so no cutoff stops a segment
  setup.main_first = true;
  const std::map<uint32_t, TrueStep>& chain = call->chain;

  SegmentPool pool(4);
  pool.open(setup);
  ASSERT_TRUE(pool.taken(0));
  const Segment& first = pool.segment(0);
  EXPECT_TRUE(first.finished.load());
  EXPECT_EQ(first.ready.load(), 0u);
  EXPECT_EQ(first.steps[0].offset, 0u);
  EXPECT_EQ(first.steps[0].state, setup.start_state);
  pool.wait_for(0, 0);  // returns at once: the segment is finished
  int met = 0;
  for (int t = 1; t < setup.count; ++t) {
    while (!pool.taken(t)) cpu_relax();
    pool.wait_for(t, kSegmentSteps);
    const Segment& segment = pool.segment(t);
    ASSERT_TRUE(segment.finished.load());
    bool on_chain = false;
    for (uint32_t i = 0; i < segment.ready.load(); ++i) {
      const auto found = chain.find(segment.steps[i].offset);
      if (!on_chain && found == chain.end()) continue;
      on_chain = true;
      ASSERT_NE(found, chain.end()) << "segment " << t << " left the chain";
      ASSERT_EQ(segment.steps[i].state, found->second.state) << "segment " << t;
    }
    if (on_chain) ++met;
  }
  EXPECT_EQ(first.ready.load(), 0u) << "a worker took the main thread's own segment";
  EXPECT_EQ(pool.release_below(1), 1);
  pool.close();
  EXPECT_GE(met, setup.count - 2);
}

}  // namespace
}  // namespace ondara
