#include "search/parallel_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "organism/expression_generator.h"
#include "organism/instruction_generator.h"
#include "search/owed_runs.h"
#include "search/phase_fitness.h"
#include "search/search_start.h"

namespace ondara {
namespace {

// A configuration: the example one, and one rich in jumps and loops with a
// wider range, a tight cycle limit and longer bodies.
struct Setup {
  const char* name;
  int posib_if;
  int cycles;
  int inst_min, inst_max;
  const char* formula;
  int xini, xfin;
  float max_error;
};

const Setup kExample = {"example", 30, 200, 1, 10, "x*x+2", 0, 10, 5.0f};
const Setup kJumpy = {"jumpy", 70, 40, 2, 20, "3*x-4", 0, 20, 2.0f};

// The state right after start-up for setup and seed, as the driver leaves it
// in seeded mode (the seed source's first seed is seed).
std::unique_ptr<SearchState> started(const Setup& setup, uint32_t seed, RandomSource& random) {
  auto state = std::make_unique<SearchState>();
  ParameterSet& p = state->params;
  p.iPosibIf = setup.posib_if;
  p.iPosibSet = 100 - setup.posib_if;
  p.iPosW = p.iPosX = p.iPosY = p.iPosZ = 25;
  p.iPosIg = p.iPosMay = p.iPosMen = p.iPosDif = 25;
  p.iLongExpr = 4;
  p.iPosibX = 40;
  p.iPosibP = 20;
  p.iPosibN = 40;
  p.iNumCiclos = setup.cycles;
  p.iNumInstMin = setup.inst_min;
  p.iNumInstMax = setup.inst_max;
  p.fMaximoError = setup.max_error;
  std::strcpy(p.sAmbiente, setup.formula);
  p.iXini = setup.xini;
  p.iXfin = setup.xfin;
  SequenceSeedSource seeds(seed);
  start_search(*state, seeds, random);
  return state;
}

std::string describe(const Instruction& in) {
  return std::to_string(in.executed) + in.kind + in.target + in.comparison + in.input + " " +
         in.expression + " -> " + std::to_string(in.jump_target);
}

// Everything that later steps or the output can read: the draws to come,
// the champions with their flags, the working organism's instructions 1 to
// count with their flags and the step count. Left out are what nothing
// reads: stale instructions above the count (overwritten, flags cleared,
// before they are used again) and the generator's buffer (written before
// every read).
std::string snapshot(const SearchState& state, const RandomSource& random) {
  std::string s = "step " + std::to_string(state.step) + " random " +
                  std::to_string(random.state()) + " stamp " +
                  std::to_string(state.organism.time_stamp) + "\n";
  for (int k = 0; k < kSlotDraw; ++k) {
    const BestSlot& slot = state.best.slots[k];
    s += "slot " + std::to_string(k) + " phase " + std::to_string(slot.phase) + " error " +
         std::to_string(slot.error) + "\n";
    if (slot.phase == -1) continue;
    for (uint32_t j = 1; j <= slot.count; ++j) s += "  " + describe(slot.instructions[j]) + "\n";
  }
  const Organism& o = state.organism;
  s += "organism " + std::to_string(o.count) + "\n";
  for (uint32_t j = 1; j <= o.count; ++j) s += "  " + describe(o.instructions[j]) + "\n";
  return s;
}

std::string describe(const StepOutcome& outcome, uint64_t step) {
  return "step " + std::to_string(step) + " slot " + std::to_string(outcome.slot) + " " +
         variation_name(outcome.variation) + " phase " + std::to_string(outcome.phase) + " error " +
         std::to_string(outcome.error) + (outcome.complete ? " complete" : "");
}

// Runs a search of up to `steps` steps both ways in lockstep: calls of the
// fast search with budgets of 1, 2, ... 9 and 1000 in turn, and after each
// call as many plain steps; the states and the replacing steps must agree
// after every call.
void expect_same_as_plain_steps(const Setup& setup, uint32_t seed, int threads, uint64_t steps) {
  RandomSource plain_random, fast_random;
  auto plain = started(setup, seed, plain_random);
  auto fast = started(setup, seed, fast_random);
  SequenceSeedSource plain_seeds(seed), fast_seeds(seed);
  ParallelSearch search(threads);
  int replacements = 0;
  uint64_t budget_turn = 0;
  while (fast->step < steps) {
    const uint64_t budgets[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 1000};
    uint64_t budget = budgets[budget_turn++ % 10];
    if (budget > steps - fast->step) budget = steps - fast->step;
    const StepBatch batch = search.run(*fast, fast_random, fast_seeds, budget);
    ASSERT_GE(batch.steps, 1u);
    ASSERT_LE(batch.steps, budget);
    StepOutcome last;
    for (uint64_t i = 0; i < batch.steps; ++i) {
      last = search_step(*plain, plain_random, plain_seeds);
      if (i + 1 < batch.steps) {
        ASSERT_FALSE(last.replaced) << setup.name << " step " << plain->step;
      }
    }
    ASSERT_EQ(batch.last.replaced, last.replaced) << setup.name << " step " << plain->step;
    if (last.replaced) {
      ++replacements;
      ASSERT_EQ(describe(batch.last, fast->step), describe(last, plain->step));
    } else {
      ASSERT_EQ(batch.steps, budget) << "a call ends early only at a replacement";
    }
    ASSERT_EQ(snapshot(*fast, fast_random), snapshot(*plain, plain_random))
        << setup.name << " seed " << seed << " threads " << threads << " step " << plain->step;
    if (last.complete) break;
  }
  EXPECT_GT(replacements, 20) << setup.name;
}

TEST(ParallelSearch, OneThreadMatchesPlainStepsOnTheExample) {
  expect_same_as_plain_steps(kExample, 1, 1, 40000);
  expect_same_as_plain_steps(kExample, 7, 1, 40000);
}

TEST(ParallelSearch, OneThreadMatchesPlainStepsWithJumpsAndLongBodies) {
  expect_same_as_plain_steps(kJumpy, 3, 1, 30000);
}

TEST(ParallelSearch, SeveralThreadsMatchPlainSteps) {
  for (int threads : {2, 3, 4, 8}) {
    expect_same_as_plain_steps(kExample, 1, threads, 20000);
    expect_same_as_plain_steps(kJumpy, 3, threads, 20000);
  }
}

// Quick calls double the budget up to its cap, slow ones halve it down to
// one step; a call cut short counts at its rate per step.
TEST(CallBudget, FollowsTheTimePerStep) {
  CallBudget budget;
  EXPECT_EQ(budget.steps(1000000), 16u);
  EXPECT_EQ(budget.steps(5), 5u);  // never beyond what remains
  // 1 us a step: calls of 2048 steps take 2 ms, within a factor 2 of 4 ms.
  for (int i = 0; i < 20; ++i) {
    budget.took(1e-6 * static_cast<double>(budget.steps(1u << 20)), budget.steps(1u << 20));
  }
  EXPECT_EQ(budget.steps(1u << 20), 2048u);
  // 0.1 us a step: up to the cap.
  for (int i = 0; i < 20; ++i) {
    budget.took(1e-7 * static_cast<double>(budget.steps(1u << 20)), budget.steps(1u << 20));
  }
  EXPECT_EQ(budget.steps(1u << 20), CallBudget::kMaxStepsPerCall);
  budget.took(0.001, 1);  // one step of a call cut short took 1 ms: far too slow
  EXPECT_EQ(budget.steps(1u << 20), CallBudget::kMaxStepsPerCall / 2);
  for (int i = 0; i < 20; ++i) budget.took(0.05, 1);  // 50 ms a step
  EXPECT_EQ(budget.steps(1u << 20), 1u);
  budget.took(CallBudget::kCallSeconds, 1);  // on target: stays
  EXPECT_EQ(budget.steps(1u << 20), 1u);
  budget.took(0.0, 0);  // nothing done: nothing learnt
  EXPECT_EQ(budget.steps(1u << 20), 1u);
}

}  // namespace
}  // namespace ondara
