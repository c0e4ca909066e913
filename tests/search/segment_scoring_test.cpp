#include "search/segment_scoring.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <memory>

#include "random/seed_source.h"
#include "search/reference_step.h"
#include "search/spin_wait.h"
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

// Segments entered anywhere in the stream record, from the first step they
// share with the true chain on, nothing but the chain's own steps, and score
// every step whose body was made on the chain as the reference scoring does.
// The true chain is walked and scored here one step at a time from the
// call's start (the reference derivation into the working organism, scored
// by the reference scoring); the segments run on worker threads, none of
// them followed.
TEST(SegmentPool, ThreadsRecordTheTrueChainOnceTheyMeetIt) {
  RandomSource random;
  SequenceSeedSource seeds(5);
  auto state = testing::started_example_search(seeds, random);
  while (state->step < 3000) reference_step(*state, random, seeds);
  float bounds[kPhaseCount];
  champion_bounds(state->best, bounds);
  FlaggedLists lists;
  list_flagged(state->best, lists);
  auto start_body = std::make_unique<CandidateBody>();
  start_body->count = state->organism.count;
  for (uint32_t j = 1; j <= state->organism.count; ++j) {
    start_body->instructions[j] = state->organism.instructions[j];
  }

  CallSetup setup;
  setup.inputs = DerivationInputs{&state->best, &state->params, &state->generation};
  setup.lists = &lists;
  setup.table = &state->organism.generator.table;
  setup.targets = &state->targets;
  setup.bounds = bounds;
  setup.cycle_limit = state->organism.cycle_limit;
  setup.start_state = random.state();
  setup.start_body = start_body.get();
  setup.spacing = 3000;
  setup.overlap = 2000;
  setup.overlap_steps = 64;
  setup.walk_first = 24;
  setup.count = 8;

  // The true chain over every segment's range, keyed by offset.
  auto working = std::make_unique<SearchState>(*state);
  RandomSource walker = random;
  const uint32_t base = walker.draws();
  std::map<uint32_t, TrueStep> chain;
  while (walker.draws() - base < setup.spacing * (setup.count + 3) + setup.overlap) {
    TrueStep step;
    const uint32_t offset = walker.draws() - base;
    step.state = walker.state();
    step.derivation = derive_candidate(*working, walker);
    compile_all(working->organism);
    step.score = score_candidate_bounded(working->organism, working->targets, bounds);
    chain[offset] = step;
  }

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

}  // namespace
}  // namespace ondara
