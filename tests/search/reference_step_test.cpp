/*
 * Checks when a scored candidate may take a phase's slot in the best table, what is copied when it
 * does, and when the table counts as complete. Some tests call the rule functions directly on
 * tables or organisms filled by hand; others run whole steps from a started example search. A step
 * depends on the state, the random source and the seed source together, so replaying one needs
 * copies of all three.
 */
#include "search/reference_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "random/seed_source.h"
#include "search/step_rules.h"
#include "support/example_search.h"

namespace ondara {
namespace {

// The replacement rule on its own: strictly below the champion and below
// 9999999, never without a phase, never with NaN.
TEST(StepRules, ReplacesOnlyStrictlyBelowTheChampionAndTheFailureValue) {
  BestTable best;
  clear_best_table(best);
  best.slots[2].phase = 2;
  best.slots[2].error = 12.5f;
  float bounds[kPhaseCount];
  champion_bounds(best, bounds);
  EXPECT_EQ(bounds[2], 12.5f);
  EXPECT_EQ(bounds[0], 9999999.0f);  // an empty slot counts as 9999999
  // The floats next to 12.5 tell a strict comparison from one that lets equal errors through.
  // Between 2^23 and 2^24 floats are whole numbers, so the same trick below 9999999 gives 9999998.
  const float below = std::nextafter(12.5f, 0.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    // The case with phase -1 has error 0.0, below both bounds checked above, so its phase alone
    // must rule it out.
    int32_t phase;
    float error;
    bool replaces;
  } cases[] = {
      {2, 12.5f, false},  // equal: no
      {2, below, true},   // one ulp below: yes
      {2, std::nextafter(12.5f, 100.0f), false},
      {0, std::nextafter(9999999.0f, 0.0f), true},
      {0, 9999999.0f, false},
      {-1, 0.0f, false},
      {2, nan, false},
  };
  for (const Case& c : cases) {
    PhaseScore score;
    score.phase = c.phase;
    score.error = c.error;
    EXPECT_EQ(replaces(score, bounds), c.replaces) << c.phase << " " << c.error;
  }
}

TEST(StepRules, ReplacementCopiesEveryFieldAndTheFlags) {
  RandomSource random;
  auto state = testing::started_example_search(random);
  Organism& o = state->organism;
  o.count = 2;
  // The two instructions differ in every field, so a value taken from the wrong one can be told
  // apart. Instructions count from 1.
  o.instructions[1] = Instruction{1, 'S', 'Y', '<', 'X', "x-x", 0};
  o.instructions[2] = Instruction{0, 'I', 'W', '!', 'Z', "7-x", 2};
  replace_champion(*state, 4, 12.5f);
  const BestSlot& slot = state->best.slots[4];
  EXPECT_EQ(slot.phase, 4);
  EXPECT_EQ(slot.count, 2u);
  EXPECT_EQ(slot.error, 12.5f);
  EXPECT_EQ(slot.instructions[1].executed, 1);
  EXPECT_EQ(slot.instructions[1].comparison, '<');
  EXPECT_EQ(slot.instructions[2].executed, 0);
  EXPECT_EQ(slot.instructions[2].kind, 'I');
  EXPECT_EQ(slot.instructions[2].target, 'W');
  EXPECT_EQ(slot.instructions[2].input, 'Z');
  EXPECT_EQ(slot.instructions[2].jump_target, 2);
  EXPECT_STREQ(slot.instructions[2].expression, "7-x");
}

// A real step whose candidate scores exactly its phase's champion error
// leaves the champion alone and draws no new seed; with the champion one
// ulp above, the same candidate replaces it. The candidate is found by
// running the step once on a copy.
TEST(ReferenceStep, AnEqualErrorDoesNotReplace) {
  RandomSource random;
  SequenceSeedSource seeds(5);
  auto state = testing::started_example_search(seeds, random);
  int tried = 0;
  for (int step = 0; step < 2000 && tried < 20; ++step) {
    // The probe spends its own copies, so the same step can be replayed below with the same draws.
    auto probe = std::make_unique<SearchState>(*state);
    RandomSource probe_random = random;
    SequenceSeedSource probe_seeds = seeds;
    const StepOutcome seen = reference_step(*probe, probe_random, probe_seeds);
    // Phase -1 marks a candidate without a phase or a slot without a champion; either leaves
    // nothing to compare.
    if (seen.phase != -1 && state->best.slots[seen.phase].phase != -1) {
      ++tried;
      for (const bool equal : {true, false}) {
        auto copy = std::make_unique<SearchState>(*state);
        RandomSource copy_random = random;
        SequenceSeedSource copy_seeds = seeds;
        BestSlot& champion = copy->best.slots[seen.phase];
        champion.error = equal ? seen.error : std::nextafter(seen.error, 1e30f);
        const StepOutcome outcome = reference_step(*copy, copy_random, copy_seeds);
        // Changing the champion's error must not steer the draws: with another candidate the check
        // of the replacement would say nothing.
        ASSERT_EQ(outcome.phase, seen.phase);
        ASSERT_EQ(outcome.error, seen.error);
        EXPECT_EQ(outcome.replaced, !equal) << "step " << step;
        const BestSlot& before = state->best.slots[seen.phase];
        if (equal) {
          EXPECT_EQ(champion.count, before.count);
          for (uint32_t j = 1; j <= before.count; ++j) {
            EXPECT_STREQ(champion.instructions[j].expression, before.instructions[j].expression);
          }
        } else {
          EXPECT_EQ(champion.error, seen.error);
        }
      }
    }
    // The real search moves on one step, so the next probe starts from another state.
    reference_step(*state, random, seeds);
  }
  EXPECT_EQ(tried, 20);
}

TEST(ReferenceStep, CompletionNeedsAllNinePhasesWithinTheLimit) {
  BestTable table;
  clear_best_table(table);
  EXPECT_FALSE(search_complete(table, 5.0f));
  for (int k = 0; k < 9; ++k) {
    table.slots[k].phase = k;
    table.slots[k].error = 5.0f;  // equal to the limit passes
  }
  EXPECT_TRUE(search_complete(table, 5.0f));
  table.slots[8].error = 5.0001f;
  EXPECT_FALSE(search_complete(table, 5.0f));
  // Slot 8 is back within the limit and slot 3 keeps its error of 5.0, so the missing phase alone
  // must fail the table.
  table.slots[8].error = 0.0f;
  table.slots[3].phase = -1;
  EXPECT_FALSE(search_complete(table, 5.0f));
}

TEST(ReferenceStep, EmptyRangeFillsPhaseZeroOnlyAndNeverCompletes) {
  RandomSource random;
  SequenceSeedSource seeds(3);
  auto state = testing::started_example_search(seeds, random);
  state->targets.iXini = 5;
  state->targets.iXfin = 4;
  int replacements = 0;
  for (int i = 0; i < 300; ++i) {
    const StepOutcome outcome = reference_step(*state, random, seeds);
    EXPECT_FALSE(outcome.complete);
    if (outcome.replaced) ++replacements;
  }
  // The first 0.0 beats the empty slot's 9999999; a later 0.0 is not strictly below it, so nothing
  // replaces it.
  EXPECT_EQ(replacements, 1);
  EXPECT_EQ(state->best.slots[0].phase, 0);
  EXPECT_EQ(state->best.slots[0].error, 0.0f);
  for (int k = 1; k < 9; ++k) EXPECT_EQ(state->best.slots[k].phase, -1);
  EXPECT_EQ(state->step, 300u);
}

}  // namespace
}  // namespace ondara
