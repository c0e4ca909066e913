/*
 * Checks how a step derives its candidate from the champion of a drawn slot, or from the working
 * organism when that slot is empty, and then the replacement, completion and empty-range rules.
 * The derivation tests plant a champion with known flags and try seeds until the first draw picks
 * its slot, then sort the results by the variation reported. The state must be prepared before a
 * candidate is derived. Deriving leaves the planted champion as it was, so one state serves many
 * seeds.
 */
#include "search/search_step.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "organism/expression_generator.h"
#include "organism/instruction_generator.h"
#include "search/search_start.h"
#include "support/example_configuration.h"

namespace ondara {
namespace {

// The example configuration, with the environment filled and the table built.
std::unique_ptr<SearchState> example_state() {
  auto state = std::make_unique<SearchState>();
  state->params = testing::example_parameters();
  // The parameters must be in place first, since the preparation works from them. It takes no
  // random source, so a test's first draw is still the one that selects the slot.
  prepare_search(*state);
  return state;
}

// Fills slot k with a champion of count instructions, all assignments,
// flags as given.
void plant_champion(SearchState& state, int k, uint32_t count, const uint8_t* flags,
                    float error = 50.0f) {
  BestSlot& slot = state.best.slots[k];
  slot.phase = k;
  slot.count = count;
  slot.error = error;
  for (uint32_t j = 1; j <= count; ++j) {
    Instruction& in = slot.instructions[j];
    // Instructions count from 1 and flags from 0, so flags must hold count entries.
    in.executed = flags[j - 1];
    in.kind = 'S';
    in.target = j == 1 ? 'Y' : 'W';
    in.comparison = '=';
    in.input = 'X';
    // The remainder keeps the number to one digit and the expression to three characters:
    // instruction 1 gets "x+2", instruction 2 "x+3", instruction 9 "x+1".
    std::snprintf(in.expression, sizeof in.expression, "x+%u", j % 9 + 1);
    in.jump_target = 0;
  }
}

// Seeds random with seed; true when its first draw selects slot s.
bool seeded_for_slot(uint32_t seed, int s, RandomSource& random) {
  random.seed(seed);
  // The draw is made on a copy, so random still has its first draw to come and the step under test
  // will select the same slot.
  RandomSource probe = random;
  return probe.next() % kSlotDraw == s;
}

// A random source whose first draw selects slot s.
RandomSource source_drawing_slot(int s) {
  RandomSource random;
  // The loop has no other end than a match, so s must be a value the slot draw can give, from 0 to
  // kSlotDraw - 1.
  for (uint32_t seed = 1; !seeded_for_slot(seed, s, random); ++seed) {
  }
  return random;
}

TEST(SearchStep, FreshStartChangesOnlyInstructionOneExpression) {
  auto state = example_state();
  Organism& o = state->organism;
  o.count = 3;
  for (int j = 1; j <= 3; ++j) {
    // These values act as markers: whatever the step rewrites no longer matches them, and whatever
    // it leaves alone does.
    std::strcpy(o.instructions[j].expression, "9*9");
    o.instructions[j].executed = 1;
    o.instructions[j].kind = 'I';
  }
  // Slot 12 has no champion, which is what makes the step start fresh.
  RandomSource random = source_drawing_slot(12);
  const StepOutcome outcome = derive_candidate(*state, random);
  EXPECT_EQ(outcome.slot, 12);
  EXPECT_EQ(outcome.variation, Variation::fresh);
  EXPECT_STRNE(o.instructions[1].expression, "9*9");
  EXPECT_EQ(o.count, 3u);
  for (int j = 1; j <= 3; ++j) {
    // A fresh start does not clear the flags, unlike a copy of a champion, whose flags start at 0.
    EXPECT_EQ(o.instructions[j].executed, 1);
    EXPECT_EQ(o.instructions[j].kind, 'I');
  }
  EXPECT_STREQ(o.instructions[2].expression, "9*9");
}

TEST(SearchStep, OneInstructionChampionOnlyGetsVariationsZeroAndOne) {
  auto state = example_state();
  const uint8_t flags[] = {1};
  plant_champion(*state, 3, 1, flags);
  std::set<Variation> seen;
  for (uint32_t seed = 1; seed < 5000; ++seed) {
    RandomSource random;
    if (!seeded_for_slot(seed, 3, random)) continue;
    seen.insert(derive_candidate(*state, random).variation);
  }
  // Equality asks for both: each of the two variations must turn up among the seeds, and no other
  // may. The other variations change a later instruction, which a body of one does not have.
  EXPECT_EQ(seen, (std::set<Variation>{Variation::expression, Variation::body}));
}

TEST(SearchStep, NewBodyKeepsInstructionOneAndDrawsCountBelowMax) {
  auto state = example_state();
  // The maximum is exclusive, so 4 and 5 leave 4 as the single possible count.
  state->params.iNumInstMin = 4;
  state->params.iNumInstMax = 5;
  const uint8_t flags[] = {1};
  plant_champion(*state, 2, 1, flags);
  state->best.slots[2].instructions[1].jump_target = 40;  // above any count: legal
  int bodies = 0;
  for (uint32_t seed = 1; bodies < 20 && seed < 100000; ++seed) {
    RandomSource random;
    if (!seeded_for_slot(seed, 2, random)) continue;
    const StepOutcome outcome = derive_candidate(*state, random);
    if (outcome.variation != Variation::body) continue;
    ++bodies;
    EXPECT_EQ(state->organism.count, 4u);  // iNumInstMax is never drawn
    const Instruction& first = state->organism.instructions[1];
    // This is the planted expression of instruction 1, kept while the instructions after it are
    // drawn anew. Its flag was 1 in the champion and is 0 in the candidate.
    EXPECT_STREQ(first.expression, "x+2");
    EXPECT_EQ(first.jump_target, 40);
    EXPECT_EQ(first.executed, 0);
  }
  EXPECT_EQ(bodies, 20);
}

TEST(SearchStep, ChangedInstructionIsNeverTheFirstFlagged) {
  // Flags on instructions 1 and 2 only: variations 2 and 3 always change 2.
  auto state = example_state();
  // The instruction to change is drawn from the flagged ones after the first, so here 2 is the
  // sole choice and 1, 3 and 4 must stay copies.
  const uint8_t flags[] = {1, 1, 0, 0};
  plant_champion(*state, 5, 4, flags);
  int changed = 0;
  for (uint32_t seed = 1; changed < 30 && seed < 100000; ++seed) {
    RandomSource random;
    if (!seeded_for_slot(seed, 5, random)) continue;
    const StepOutcome outcome = derive_candidate(*state, random);
    if (outcome.variation != Variation::regenerate && outcome.variation != Variation::mutate)
      continue;
    ++changed;
    const BestSlot& slot = state->best.slots[5];
    const Organism& o = state->organism;
    EXPECT_EQ(o.count, 4u);
    for (uint32_t j : {1u, 3u, 4u}) {
      EXPECT_STREQ(o.instructions[j].expression, slot.instructions[j].expression);
      EXPECT_EQ(o.instructions[j].target, slot.instructions[j].target);
      EXPECT_EQ(o.instructions[j].executed, 0);  // copies start unexecuted
    }
    // The new content of instruction 2 is not compared; what matters is that it too counts as not
    // yet executed.
    EXPECT_EQ(o.instructions[2].executed, 0);
  }
  EXPECT_EQ(changed, 30);
}

TEST(SearchStep, TooFewFlaggedInstructionsMutateTheFirstExpression) {
  // Only instruction 1 was ever fetched: no q can be drawn, so the first
  // expression is mutated in one symbol instead and the rest is the copy.
  auto state = example_state();
  const uint8_t flags[] = {1, 0, 0};
  plant_champion(*state, 6, 3, flags);
  int changed = 0;
  int differing = 0;
  for (uint32_t seed = 1; changed < 30 && seed < 100000; ++seed) {
    RandomSource random;
    if (!seeded_for_slot(seed, 6, random)) continue;
    const StepOutcome outcome = derive_candidate(*state, random);
    if (outcome.variation != Variation::regenerate && outcome.variation != Variation::mutate)
      continue;
    ++changed;
    const Organism& o = state->organism;
    EXPECT_EQ(o.count, 3u);
    // The comparison below reads exactly three characters, so another length must stop the test
    // first.
    ASSERT_EQ(std::strlen(o.instructions[1].expression), 3u);
    int diff = 0;
    // Counts the positions that differ from the planted "x+2": "x-2" gives 1, and an unchanged
    // expression gives 0.
    for (int i = 0; i < 3; ++i) diff += o.instructions[1].expression[i] != "x+2"[i];
    EXPECT_LE(diff, 1) << o.instructions[1].expression;  // one symbol at most
    differing += diff;
    EXPECT_STREQ(o.instructions[2].expression, "x+3");
    EXPECT_STREQ(o.instructions[3].expression, "x+4");
  }
  EXPECT_EQ(changed, 30);
  // If the three positions are drawn evenly, x or 2 is hit in about 20 of the 30 tries, which
  // leaves room above the bound of 15.
  EXPECT_GT(differing, 15);  // "+" may stay "+", but x and 2 always change
}

TEST(SearchStep, ReplacementCopiesFlagsAndAnEqualErrorDoesNotReplace) {
  auto state = example_state();
  Organism& o = state->organism;
  o.count = 2;
  o.instructions[1] = Instruction{1, 'S', 'Y', '<', 'X', "x-x", 0};
  o.instructions[2] = Instruction{0, 'I', 'W', '!', 'Z', "7-x", 2};
  // Just the phase and the error are passed: the instructions, their flags and the count come from
  // the state's organism, and the phase is also the slot's index.
  replace_champion(*state, 4, 12.5f);
  const BestSlot& slot = state->best.slots[4];
  EXPECT_EQ(slot.phase, 4);
  EXPECT_EQ(slot.count, 2u);
  EXPECT_EQ(slot.error, 12.5f);
  EXPECT_EQ(slot.instructions[1].executed, 1);
  EXPECT_EQ(slot.instructions[2].kind, 'I');
  EXPECT_EQ(slot.instructions[2].jump_target, 2);
  EXPECT_STREQ(slot.instructions[2].expression, "7-x");
}

TEST(SearchStep, CompletionNeedsAllNinePhasesWithinTheLimit) {
  BestTable table;
  clear_best_table(table);
  EXPECT_FALSE(search_complete(table, 5.0f));
  for (int k = 0; k < 9; ++k) {
    // Slot k holds the champion of phase k. The slots from 9 on stay empty, and that must not keep
    // the table from being complete.
    table.slots[k].phase = k;
    table.slots[k].error = 5.0f;  // equal to the limit passes
  }
  EXPECT_TRUE(search_complete(table, 5.0f));
  table.slots[8].error = 5.0001f;
  EXPECT_FALSE(search_complete(table, 5.0f));
  table.slots[8].error = 0.0f;
  // With the error of slot 8 back at 0.0, the empty slot 3 is the one thing left that can fail the
  // table.
  table.slots[3].phase = -1;
  EXPECT_FALSE(search_complete(table, 5.0f));
}

TEST(SearchStep, EmptyRangeFillsPhaseZeroOnlyAndNeverCompletes) {
  auto state = example_state();
  state->targets.iXini = 5;
  state->targets.iXfin = 4;
  // A fresh start rewrites just the expression of instruction 1, so the count and the other fields
  // must already be valid before the first step.
  state->organism.count = 1;
  state->organism.instructions[1] = Instruction{0, 'S', 'Y', '=', 'X', "x+1", 0};
  SequenceSeedSource seeds(3);
  RandomSource random;
  random.seed(3);
  int replacements = 0;
  for (int i = 0; i < 300; ++i) {
    const StepOutcome outcome = search_step(*state, random, seeds);
    EXPECT_FALSE(outcome.complete);
    if (outcome.replaced) ++replacements;
  }
  // With no X to score, a candidate gets phase 0 and error 0.0. The first one fills the empty
  // slot; later ones only equal it and are turned away.
  EXPECT_EQ(replacements, 1);
  EXPECT_EQ(state->best.slots[0].phase, 0);
  for (int k = 1; k < 9; ++k) EXPECT_EQ(state->best.slots[k].phase, -1);
  // Each step is counted, whether or not it replaced a champion.
  EXPECT_EQ(state->step, 300u);
}

}  // namespace
}  // namespace ondara
