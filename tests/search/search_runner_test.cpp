#include "search/search_runner.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "organism/expression_generator.h"
#include "organism/instruction_generator.h"
#include "search/call_budget.h"
#include "search/owed_runs.h"
#include "search/parallel/batched_search.h"
#include "search/parallel/walked_search.h"
#include "search/phase_fitness.h"
#include "search/reference_step.h"
#include "search/search_start.h"

namespace ondara {
namespace {

// A configuration: the example one; one rich in jumps and loops with a wider
// range, a tight cycle limit and longer bodies; and one of the longest bodies
// (60 to 66 instructions) over the whole range of X, 0 to 50.
struct Setup {
  const char* name;
  int posib_if;
  int cycles;
  int inst_min, inst_max;
  const char* formula;
  int xini, xfin;
  float max_error;
  int least_replacements;  // in the steps each test runs
};

const Setup kExample = {"example", 30, 200, 1, 10, "x*x+2", 0, 10, 5.0f, 20};
const Setup kJumpy = {"jumpy", 70, 40, 2, 20, "3*x-4", 0, 20, 2.0f, 20};
const Setup kLongest = {"longest", 40, 300, 60, 67, "x/3+1", 0, 50, 1.0f, 10};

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

// A float as its bits, so that errors one ulp apart differ.
std::string bits(float value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", std::bit_cast<uint32_t>(value));
  return text;
}

std::string describe(const Instruction& in) {
  return std::to_string(in.executed) + in.kind + in.target + in.comparison + in.input + " " +
         in.expression + " -> " + std::to_string(in.jump_target);
}

// Every field of the state that later steps or the output can read: the
// step count, the random state and the time stamp (the draws to come), all
// 30 slots (phase, error bits, count, instructions 1 to count with every
// field and flag), and the working organism's count, cycle limit and
// instructions 1 to count with every field and flag. Left out are what
// every step writes before it reads: instructions above the count, the
// generator's buffer and the working organism's compiled records.
std::string snapshot(const SearchState& state, const RandomSource& random) {
  std::string s = "step " + std::to_string(state.step) + " random " +
                  std::to_string(random.state()) + " stamp " +
                  std::to_string(state.organism.time_stamp) + "\n";
  for (int k = 0; k < kBestSlots; ++k) {
    const BestSlot& slot = state.best.slots[k];
    s += "slot " + std::to_string(k) + " phase " + std::to_string(slot.phase) + " error " +
         bits(slot.error) + "\n";
    if (slot.phase == -1) continue;
    s += "  count " + std::to_string(slot.count) + "\n";
    for (uint32_t j = 1; j <= slot.count; ++j) s += "  " + describe(slot.instructions[j]) + "\n";
  }
  const Organism& o = state.organism;
  s += "organism " + std::to_string(o.count) + " cycles " + std::to_string(o.cycle_limit) + "\n";
  for (uint32_t j = 1; j <= o.count; ++j) s += "  " + describe(o.instructions[j]) + "\n";
  return s;
}

// What the driver reads of a step: always the slot, the variation, whether
// it replaced and completed; the phase and error bits when it replaced (the
// fast paths do not score a candidate that cannot replace to the end).
std::string describe(const StepOutcome& outcome, uint64_t step) {
  std::string s = "step " + std::to_string(step) + " slot " + std::to_string(outcome.slot) + " " +
                  variation_name(outcome.variation) + (outcome.replaced ? " replaced" : "") +
                  (outcome.complete ? " complete" : "");
  if (outcome.replaced)
    s += " phase " + std::to_string(outcome.phase) + " error " + bits(outcome.error);
  return s;
}

// Call budgets taken in turn: short calls, and one long enough for the
// batched search to split into segments; or long calls only, split into
// dozens of segments each.
const std::vector<uint64_t> kMixedBudgets = {1, 2, 3, 4, 5, 6, 7, 8, 9, 1000};
const std::vector<uint64_t> kLongBudgets = {4096, 300, 2500};

// One search run three ways in lockstep: the fast single-thread steps and
// the batched search on `threads` threads, each in calls with the given
// budgets in turn, and after each call as many reference steps. The three
// must end each call on the same step with the same outcome and the same
// state, field for field.
// The batched side is any runner with SearchRunner's run; after each call,
// after_call(batched_runner, steps of the call) may look at it.
template <class Batched, class AfterCall>
void expect_lockstep_with(Batched& batched_runner, const std::string& where, const Setup& setup,
                          uint32_t seed, uint64_t steps, const std::vector<uint64_t>& budgets,
                          AfterCall after_call) {
  RandomSource reference_random, fast_random, batched_random;
  auto reference = started(setup, seed, reference_random);
  auto fast = started(setup, seed, fast_random);
  auto batched = started(setup, seed, batched_random);
  SequenceSeedSource reference_seeds(seed), fast_seeds(seed), batched_seeds(seed);
  SearchRunner fast_runner(1);
  int replacements = 0;
  uint64_t budget_turn = 0;
  while (fast->step < steps) {
    uint64_t budget = budgets[budget_turn++ % budgets.size()];
    if (budget > steps - fast->step) budget = steps - fast->step;
    const StepBatch one = fast_runner.run(*fast, fast_random, fast_seeds, budget);
    const StepBatch many = batched_runner.run(*batched, batched_random, batched_seeds, budget);
    ASSERT_GE(one.steps, 1u);
    ASSERT_LE(one.steps, budget);
    ASSERT_EQ(one.steps, many.steps) << where;
    StepOutcome last;
    for (uint64_t i = 0; i < one.steps; ++i) {
      last = reference_step(*reference, reference_random, reference_seeds);
      if (i + 1 < one.steps) {
        ASSERT_FALSE(last.replaced) << where << " step " << reference->step;
      }
    }
    if (last.replaced) {
      ++replacements;
    } else {
      ASSERT_EQ(one.steps, budget) << "a call ends early only at a replacement";
    }
    const std::string expected = describe(last, reference->step);
    ASSERT_EQ(describe(one.last, fast->step), expected) << where;
    ASSERT_EQ(describe(many.last, batched->step), expected) << where;
    const std::string state = snapshot(*reference, reference_random);
    ASSERT_EQ(snapshot(*fast, fast_random), state) << where << " step " << reference->step;
    ASSERT_EQ(snapshot(*batched, batched_random), state) << where << " step " << reference->step;
    after_call(batched_runner, many.steps);
    if (last.complete) break;
  }
  EXPECT_GE(replacements, setup.least_replacements) << where;
}

std::string where_of(const char* runner, const Setup& setup, uint32_t seed, int threads) {
  return std::string(runner) + " " + setup.name + " seed " + std::to_string(seed) + " threads " +
         std::to_string(threads);
}

void expect_lockstep(const Setup& setup, uint32_t seed, int threads, uint64_t steps,
                     const std::vector<uint64_t>& budgets = kMixedBudgets) {
  SearchRunner batched_runner(threads);
  ASSERT_EQ(batched_runner.threads(), threads);
  expect_lockstep_with(batched_runner, where_of("runner", setup, seed, threads), setup, seed, steps,
                       budgets, [](const SearchRunner&, uint64_t) {});
}

// Several seeds per configuration, each batched at another thread count.
void expect_lockstep_over_seeds(const Setup& setup, int seeds, uint64_t steps) {
  const int thread_counts[] = {2, 3, 4, 8};
  for (int seed = 1; seed <= seeds; ++seed) {
    expect_lockstep(setup, static_cast<uint32_t>(seed), thread_counts[seed % 4], steps);
  }
}

TEST(SearchRunner, MatchesReferenceStepsOnTheExample) {
  expect_lockstep_over_seeds(kExample, 8, 20000);
}

TEST(SearchRunner, MatchesReferenceStepsWithJumpsAndLongBodies) {
  expect_lockstep_over_seeds(kJumpy, 4, 20000);
}

TEST(SearchRunner, MatchesReferenceStepsWithTheLongestBodiesOverAllX) {
  expect_lockstep_over_seeds(kLongest, 4, 4000);
}

// A seeded run of a configuration on some threads, for so many steps.
struct Case {
  const struct Setup* setup;
  uint32_t seed;
  int threads;
  uint64_t steps;
};

// Long calls, each split into many segments that threads derive and score
// ahead, at thread counts from two (one worker, the main thread taking
// segments too) to more threads than the machine may have.
TEST(SearchRunner, MatchesReferenceStepsInLongCallsSplitIntoSegments) {
  const Case cases[] = {
      {&kExample, 11, 2, 30000}, {&kExample, 12, 5, 30000}, {&kExample, 13, 8, 30000},
      {&kJumpy, 14, 3, 20000},   {&kJumpy, 15, 16, 20000},  {&kLongest, 16, 4, 6000},
      {&kLongest, 17, 8, 6000},
  };
  for (const auto& c : cases) expect_lockstep(*c.setup, c.seed, c.threads, c.steps, kLongBudgets);
}

// Calls as long as the driver's longest, split into more segments than the
// ring of segment records has slots (about 96 steps a segment, 192 when they
// only walk), so that later segments take the slots of earlier ones while
// the call runs: some call of the run must be that long.
TEST(SearchRunner, MatchesReferenceStepsInCallsOfMoreSegmentsThanSlots) {
  const std::vector<uint64_t> budgets = {CallBudget::kMaxStepsPerCall, 20000};
  const Case cases[] = {
      {&kExample, 41, 3, 80000},
      {&kExample, 42, 8, 80000},
      {&kJumpy, 43, 16, 60000},
      {&kLongest, 44, 8, 60000},
  };
  for (const auto& c : cases) {
    SearchRunner runner(c.threads);
    const std::string where = where_of("runner", *c.setup, c.seed, c.threads);
    const uint64_t segment_steps = c.setup == &kLongest ? 192 : 96;
    uint64_t longest = 0;
    expect_lockstep_with(runner, where, *c.setup, c.seed, c.steps, budgets,
                         [&](const SearchRunner&, uint64_t steps) {
                           if (steps > longest) longest = steps;
                         });
    EXPECT_GT(longest, kSegmentSlots * segment_steps + segment_steps) << where;
  }
}

// Every call shared by walking every draw, whatever the draws of its steps:
// on every configuration, in short and long calls, at two to sixteen
// threads.
TEST(WalkedSearch, MatchesReferenceStepsInShortAndLongCalls) {
  const Case cases[] = {
      {&kExample, 21, 2, 20000}, {&kExample, 22, 8, 20000}, {&kJumpy, 23, 3, 20000},
      {&kJumpy, 24, 16, 20000},  {&kLongest, 25, 4, 4000},  {&kLongest, 26, 8, 6000},
  };
  for (const auto& c : cases) {
    for (const std::vector<uint64_t>* budgets : {&kMixedBudgets, &kLongBudgets}) {
      WalkedSearch walked(c.threads);
      expect_lockstep_with(walked, where_of("walked", *c.setup, c.seed, c.threads), *c.setup,
                           c.seed, c.steps, *budgets, [](const WalkedSearch&, uint64_t) {});
    }
  }
}

// The batched search shares a call by segments while steps take few draws
// (the example: about 20 a step) and by walking every draw once they take
// many (bodies of 60 to 66 instructions: over a hundred), on eight threads
// or more with segments walking ahead, switching within a run with every
// step as the reference step's.
TEST(BatchedSearch, WalksTheCallsOfStepsThatTakeManyDraws) {
  const Case cases[] = {
      {&kExample, 31, 4, 20000}, {&kExample, 32, 8, 20000}, {&kLongest, 33, 3, 6000},
      {&kLongest, 34, 8, 8000},  {&kLongest, 35, 16, 8000},
  };
  for (const auto& c : cases) {
    const bool many_draws = c.setup == &kLongest;
    // On eight threads or more a walked call of 256 steps or more is walked
    // ahead by segments.
    const bool walking_ahead = many_draws && c.threads >= 8;
    BatchedSearch batched(c.threads);
    const std::string where = where_of("batched", *c.setup, c.seed, c.threads);
    EXPECT_FALSE(batched.walks()) << where << ": a search begins with segments";
    // How each call was shared: walks() before it.
    bool walks = batched.walks();
    int segmented = 0, walked = 0;
    expect_lockstep_with(batched, where, *c.setup, c.seed, c.steps, kLongBudgets,
                         [&](const BatchedSearch& search, uint64_t) {
                           ++(walks ? walked : segmented);
                           walks = search.walks();
                         });
    EXPECT_GE(segmented, 1) << where;
    if (many_draws) {
      EXPECT_GE(walked, 1) << where;
    } else {
      EXPECT_EQ(walked, 0) << where;
    }
    if (walking_ahead) {
      EXPECT_GE(batched.walking_threads(), 1) << where;
      EXPECT_LE(batched.walking_threads(), c.threads - 2) << where;
    } else {
      EXPECT_EQ(batched.walking_threads(), 0) << where;
    }
  }
}

}  // namespace
}  // namespace ondara
