#include "search/derivation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "organism/expression_generator.h"
#include "organism/instruction_generator.h"
#include "random/seed_source.h"
#include "search/reference_step.h"
#include "search/search_start.h"
#include "support/example_configuration.h"
#include "support/example_search.h"

namespace ondara {
namespace {

// The example configuration, with the environment filled and the table built.
std::unique_ptr<SearchState> example_state() {
  auto state = std::make_unique<SearchState>();
  state->params = testing::example_parameters();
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
    in.executed = flags[j - 1];
    in.kind = 'S';
    in.target = j == 1 ? 'Y' : 'W';
    in.comparison = '=';
    in.input = 'X';
    std::snprintf(in.expression, sizeof in.expression, "x+%u", j % 9 + 1);
    in.jump_target = 0;
  }
}

// Seeds random with seed; true when its first draw selects slot s.
bool seeded_for_slot(uint32_t seed, int s, RandomSource& random) {
  random.seed(seed);
  RandomSource probe = random;
  return probe.next() % kSlotDraw == s;
}

// A random source whose first draw selects slot s.
RandomSource source_drawing_slot(int s) {
  RandomSource random;
  for (uint32_t seed = 1; !seeded_for_slot(seed, s, random); ++seed) {
  }
  return random;
}

TEST(Derivation, FreshStartChangesOnlyInstructionOneExpression) {
  auto state = example_state();
  Organism& o = state->organism;
  o.count = 3;
  for (int j = 1; j <= 3; ++j) {
    std::strcpy(o.instructions[j].expression, "9*9");
    o.instructions[j].executed = 1;
    o.instructions[j].kind = 'I';
  }
  RandomSource random = source_drawing_slot(12);
  const Derivation outcome = derive_candidate(*state, random);
  EXPECT_EQ(outcome.slot, 12);
  EXPECT_EQ(outcome.variation, Variation::fresh);
  EXPECT_FALSE(outcome.flags_cleared);
  EXPECT_EQ(outcome.changed_instruction, 1u);
  EXPECT_STRNE(o.instructions[1].expression, "9*9");
  EXPECT_EQ(o.count, 3u);
  for (int j = 1; j <= 3; ++j) {
    EXPECT_EQ(o.instructions[j].executed, 1);
    EXPECT_EQ(o.instructions[j].kind, 'I');
  }
  EXPECT_STREQ(o.instructions[2].expression, "9*9");
}

TEST(Derivation, OneInstructionChampionOnlyGetsVariationsZeroAndOne) {
  auto state = example_state();
  const uint8_t flags[] = {1};
  plant_champion(*state, 3, 1, flags);
  std::set<Variation> seen;
  for (uint32_t seed = 1; seed < 5000; ++seed) {
    RandomSource random;
    if (!seeded_for_slot(seed, 3, random)) continue;
    seen.insert(derive_candidate(*state, random).variation);
  }
  EXPECT_EQ(seen, (std::set<Variation>{Variation::expression, Variation::body}));
}

TEST(Derivation, NewBodyKeepsInstructionOneAndDrawsCountBelowMax) {
  auto state = example_state();
  state->params.iNumInstMin = 4;
  state->params.iNumInstMax = 5;
  const uint8_t flags[] = {1};
  plant_champion(*state, 2, 1, flags);
  state->best.slots[2].instructions[1].jump_target = 40;  // above any count: legal
  int bodies = 0;
  for (uint32_t seed = 1; bodies < 20 && seed < 100000; ++seed) {
    RandomSource random;
    if (!seeded_for_slot(seed, 2, random)) continue;
    const Derivation outcome = derive_candidate(*state, random);
    if (outcome.variation != Variation::body) continue;
    ++bodies;
    EXPECT_TRUE(outcome.flags_cleared);
    EXPECT_EQ(outcome.changed_instruction, 0u);
    EXPECT_EQ(state->organism.count, 4u);  // iNumInstMax is never drawn
    const Instruction& first = state->organism.instructions[1];
    EXPECT_STREQ(first.expression, "x+2");
    EXPECT_EQ(first.jump_target, 40);
    EXPECT_EQ(first.executed, 0);
  }
  EXPECT_EQ(bodies, 20);
}

TEST(Derivation, ChangedInstructionIsNeverTheFirstFlagged) {
  // Flags on instructions 1 and 2 only: regeneration and mutation of an
  // instruction always change instruction 2.
  auto state = example_state();
  const uint8_t flags[] = {1, 1, 0, 0};
  plant_champion(*state, 5, 4, flags);
  int changed = 0;
  for (uint32_t seed = 1; changed < 30 && seed < 100000; ++seed) {
    RandomSource random;
    if (!seeded_for_slot(seed, 5, random)) continue;
    const Derivation outcome = derive_candidate(*state, random);
    if (outcome.variation != Variation::regenerate && outcome.variation != Variation::mutate)
      continue;
    ++changed;
    EXPECT_TRUE(outcome.flags_cleared);
    EXPECT_EQ(outcome.changed_instruction, 2u);
    const BestSlot& slot = state->best.slots[5];
    const Organism& o = state->organism;
    EXPECT_EQ(o.count, 4u);
    for (uint32_t j : {1u, 3u, 4u}) {
      EXPECT_STREQ(o.instructions[j].expression, slot.instructions[j].expression);
      EXPECT_EQ(o.instructions[j].target, slot.instructions[j].target);
      EXPECT_EQ(o.instructions[j].executed, 0);  // copies start unexecuted
    }
    EXPECT_EQ(o.instructions[2].executed, 0);
  }
  EXPECT_EQ(changed, 30);
}

TEST(Derivation, TooFewFlaggedInstructionsMutateTheFirstExpression) {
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
    const Derivation outcome = derive_candidate(*state, random);
    if (outcome.variation != Variation::regenerate && outcome.variation != Variation::mutate)
      continue;
    ++changed;
    EXPECT_TRUE(outcome.flags_cleared);
    EXPECT_EQ(outcome.changed_instruction, 1u);
    const Organism& o = state->organism;
    EXPECT_EQ(o.count, 3u);
    ASSERT_EQ(std::strlen(o.instructions[1].expression), 3u);
    int diff = 0;
    for (int i = 0; i < 3; ++i) diff += o.instructions[1].expression[i] != "x+2"[i];
    EXPECT_LE(diff, 1) << o.instructions[1].expression;  // one symbol at most
    differing += diff;
    EXPECT_STREQ(o.instructions[2].expression, "x+3");
    EXPECT_STREQ(o.instructions[3].expression, "x+4");
  }
  EXPECT_EQ(changed, 30);
  EXPECT_GT(differing, 15);  // "+" may stay "+", but x and 2 always change
}

// Every field of an instruction but the executed flag.
bool same_fields(const Instruction& a, const Instruction& b) {
  return a.kind == b.kind && a.target == b.target && a.comparison == b.comparison &&
         a.input == b.input && a.jump_target == b.jump_target &&
         std::strcmp(a.expression, b.expression) == 0;
}

// What derive_candidate reports is what it did, checked against the
// working organism before and after it over the first 30000 steps of a
// seeded example search (champions of 1 to 9 instructions, flags of every
// kind): a derivation that keeps the flags changed nothing but instruction
// 1's expression; one that clears them left instructions 1 to count with
// flag 0, copied from the drawn champion apart from the changed instruction
// (for a new body, instruction 1's fields only).
TEST(Derivation, ReportsWhatItChanged) {
  RandomSource random;
  SequenceSeedSource seeds(1);
  auto state = testing::started_example_search(seeds, random);
  struct Instructions {
    Instruction instructions[kInstructionSlots];
    uint32_t count = 0;
  };
  auto before = std::make_unique<Instructions>();
  int kept = 0;
  int cleared = 0;
  for (int step = 0; step < 30000; ++step) {
    RandomSource probe = random;
    std::copy(state->organism.instructions, state->organism.instructions + kInstructionSlots,
              before->instructions);
    before->count = state->organism.count;
    const Derivation d = derive_candidate(*state, probe);
    const Organism& o = state->organism;
    const BestSlot& slot = state->best.slots[d.slot];
    if (!d.flags_cleared) {
      ++kept;
      ASSERT_EQ(d.changed_instruction, 1u);
      ASSERT_EQ(o.count, before->count);
      for (uint32_t j = 1; j <= o.count; ++j) {
        ASSERT_EQ(o.instructions[j].executed, before->instructions[j].executed) << step;
        if (j > 1) {
          ASSERT_TRUE(same_fields(o.instructions[j], before->instructions[j])) << step;
        }
      }
      Instruction first = o.instructions[1];
      std::strcpy(first.expression, before->instructions[1].expression);
      ASSERT_TRUE(same_fields(first, before->instructions[1])) << step;
    } else {
      ++cleared;
      ASSERT_NE(slot.phase, -1);
      for (uint32_t j = 1; j <= o.count; ++j) ASSERT_EQ(o.instructions[j].executed, 0) << step;
      if (d.variation == Variation::body) {
        ASSERT_EQ(d.changed_instruction, 0u);
        ASSERT_TRUE(same_fields(o.instructions[1], slot.instructions[1])) << step;
      } else {
        ASSERT_EQ(o.count, slot.count);
        ASSERT_GE(d.changed_instruction, 1u);
        ASSERT_LE(d.changed_instruction, o.count);
        for (uint32_t j = 1; j <= o.count; ++j) {
          if (j == d.changed_instruction) continue;
          ASSERT_TRUE(same_fields(o.instructions[j], slot.instructions[j])) << step << " " << j;
        }
      }
    }
    std::copy(before->instructions, before->instructions + kInstructionSlots,
              state->organism.instructions);
    state->organism.count = before->count;
    reference_step(*state, random, seeds);
  }
  EXPECT_GT(kept, 1000);
  EXPECT_GT(cleared, 1000);
}

// A seeded search of the example configuration changed as given, right
// after start-up.
std::unique_ptr<SearchState> started_search(int posib_if, int cycles, int inst_min, int inst_max,
                                            SeedSource& seeds, RandomSource& random) {
  auto state = std::make_unique<SearchState>();
  state->params = testing::example_parameters();
  state->params.iPosibIf = posib_if;
  state->params.iPosibSet = 100 - posib_if;
  state->params.iNumCiclos = cycles;
  state->params.iNumInstMin = inst_min;
  state->params.iNumInstMax = inst_max;
  start_search(*state, seeds, random);
  return state;
}

// The walk draws exactly what the derivation draws and reports the same,
// and the derivation into a body of its own writes what the derivation into
// the working organism writes: checked before every step of seeded
// searches (the example; one rich in jumps with bodies of 2 to 19
// instructions; one of 60 to 66), whose champions change as they run.
TEST(Derivation, WalkDrawsWhatTheDerivationDraws) {
  struct Case {
    int posib_if, cycles, inst_min, inst_max, steps;
  };
  const Case cases[] = {{30, 200, 1, 10, 30000}, {70, 40, 2, 20, 20000}, {40, 300, 60, 67, 4000}};
  auto own = std::make_unique<CandidateBody>();
  auto scratch = std::make_unique<CandidateBody>();
  for (const Case& c : cases) {
    RandomSource random;
    SequenceSeedSource seeds(7);
    auto state = started_search(c.posib_if, c.cycles, c.inst_min, c.inst_max, seeds, random);
    scratch->generator.table = state->organism.generator.table;
    own->generator.table = state->organism.generator.table;
    const DerivationInputs inputs{&state->best, &state->params, &state->generation};
    FlaggedLists lists;
    int seen[5] = {};
    for (int step = 0; step < c.steps; ++step) {
      list_flagged(state->best, lists);
      std::copy(state->organism.instructions, state->organism.instructions + kInstructionSlots,
                own->instructions);
      own->count = state->organism.count;
      RandomSource walker = random;
      RandomSource deriver = random;
      Derivation walked;
      walk_candidate(inputs, lists, *scratch, walker, walked);
      const Derivation derived = derive_candidate(inputs, own->view(), deriver);
      ASSERT_EQ(walker.state(), deriver.state()) << c.inst_max << " step " << step;
      ASSERT_EQ(walked.slot, derived.slot) << step;
      ASSERT_EQ(walked.variation, derived.variation) << step;
      ASSERT_EQ(walked.flags_cleared, derived.flags_cleared) << step;
      ASSERT_EQ(walked.changed_instruction, derived.changed_instruction) << step;
      ++seen[static_cast<int>(derived.variation)];
      RandomSource stepper = random;
      const StepOutcome outcome = reference_step(*state, stepper, seeds);
      ASSERT_EQ(outcome.slot, derived.slot);
      if (!outcome.replaced) {
        ASSERT_EQ(stepper.state(), deriver.state()) << step;
        const Organism& o = state->organism;
        ASSERT_EQ(o.count, own->count) << step;
        for (uint32_t j = 1; j <= o.count; ++j) {
          ASSERT_TRUE(same_fields(o.instructions[j], own->instructions[j])) << step << " " << j;
        }
      }
      random = stepper;
    }
    for (int v = 0; v < 5; ++v) EXPECT_GT(seen[v], 100) << c.inst_max << " variation " << v;
  }
}

}  // namespace
}  // namespace ondara
