// The fixed-target and fixed-budget views on runs whose champions are laid
// out by hand, with the worst phase error after each step worked out below.
#include "experiment/anytime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ondara {
namespace {

const double kInf = std::numeric_limits<double>::infinity();

// Run A: step 5 phases 0-7 at 3 (phase 8 empty: worst +inf); step 9 phase
// 8 at 40 (worst 40); step 12 phase 8 at 2, then phase 0 at 8 (worst 8, and
// only 3 for a moment within the step); step 30 phase 0 at 1 (worst 3),
// where it completes.
std::vector<ChampionPoint> run_a() {
  std::vector<ChampionPoint> c;
  c.reserve(12);
  for (int phase = 0; phase < 8; ++phase) c.push_back({5, phase, 3.0f});
  c.push_back({9, 8, 40.0f});
  c.push_back({12, 8, 2.0f});
  c.push_back({12, 0, 8.0f});
  c.push_back({30, 0, 1.0f});
  return c;
}

// Run B: step 5 phases 0-7 at 3, phase 8 never filled; stopped at 50.
std::vector<ChampionPoint> run_b() {
  std::vector<ChampionPoint> c;
  c.reserve(8);
  for (int phase = 0; phase < 8; ++phase) c.push_back({5, phase, 3.0f});
  return c;
}

TEST(FirstStepReaching, TakesTheChampionsOfAStepTogether) {
  const struct {
    double target;
    bool reached;
    uint64_t step;
  } cases[] = {
      {50, true, 9},
      {40, true, 9},
      {10, true, 12},
      {8, true, 12},
      // 3 was the worst only halfway through step 12: not before 30.
      {5, true, 30},
      {3, true, 30},
      {2.5, false, 0},
  };
  for (const auto& c : cases) {
    uint64_t step = 0;
    EXPECT_EQ(first_step_reaching(run_a(), c.target, step), c.reached) << c.target;
    if (c.reached) {
      EXPECT_EQ(step, c.step) << c.target;
    }
  }
  uint64_t step = 0;
  EXPECT_FALSE(first_step_reaching(run_b(), 1e30, step)) << "an empty phase is infinite";
}

TEST(WorstErrorAt, IsTheLargestOfTheNineAfterTheBudget) {
  EXPECT_EQ(worst_error_at(run_a(), 4), kInf);
  EXPECT_EQ(worst_error_at(run_a(), 8), kInf);
  EXPECT_EQ(worst_error_at(run_a(), 9), 40.0);
  EXPECT_EQ(worst_error_at(run_a(), 11), 40.0);
  EXPECT_EQ(worst_error_at(run_a(), 12), 8.0);
  EXPECT_EQ(worst_error_at(run_a(), 1000), 3.0);
  EXPECT_EQ(worst_error_at(run_b(), 1000), kInf);
}

TEST(FixedTarget, CountsStepsAsTheErtDoes) {
  const std::vector<AnytimeRun> runs = {{run_a(), 30, true}, {run_b(), 50, false}};
  const std::vector<FixedTargetRow> rows = fixed_target_rows("c", runs, {10, 5, 1});
  ASSERT_EQ(rows.size(), 3u);
  // 10: A at 12, B never (its 50 steps): (12 + 50) / 1.
  EXPECT_EQ(rows[0].runs, 2u);
  EXPECT_EQ(rows[0].reached, 1u);
  EXPECT_EQ(rows[0].success_rate, 0.5);
  EXPECT_EQ(rows[0].ert, 62.0);
  // 5: A at 30: (30 + 50) / 1.
  EXPECT_EQ(rows[1].ert, 80.0);
  // 1: neither.
  EXPECT_EQ(rows[2].reached, 0u);
  EXPECT_EQ(rows[2].ert, kInf);
  EXPECT_EQ(fixed_target_csv(rows),
            "configuration,target,runs,reached,success_rate,ert\n"
            "c,10,2,1,0.5,62\nc,5,2,1,0.5,80\nc,1,2,0,0,inf\n");
}

TEST(FixedBudget, LeavesOutOnlyRunsStoppedBeforeTheBudget) {
  const std::vector<AnytimeRun> runs = {{run_a(), 30, true}, {run_b(), 50, false}};
  const std::vector<FixedBudgetRow> rows = fixed_budget_rows("c", runs, {10, 40, 60});
  ASSERT_EQ(rows.size(), 3u);
  // 10: A 40, B +inf.
  EXPECT_EQ(rows[0].runs, 2u);
  EXPECT_EQ(rows[0].worst_error.min, 40.0);
  EXPECT_EQ(rows[0].worst_error.max, kInf);
  EXPECT_EQ(rows[0].stopped_before, 0u);
  // 40: A completed at 30 and keeps its final 3; B ran 50 >= 40: +inf.
  EXPECT_EQ(rows[1].runs, 2u);
  EXPECT_EQ(rows[1].worst_error.min, 3.0);
  // 60: B stopped at 50, before the budget: left out.
  EXPECT_EQ(rows[2].runs, 1u);
  EXPECT_EQ(rows[2].stopped_before, 1u);
  EXPECT_EQ(rows[2].worst_error.median, 3.0);
  const std::string csv = fixed_budget_csv(rows);
  EXPECT_NE(csv.find("c,60,1,3,3,3,3,3,1\n"), std::string::npos) << csv;
  EXPECT_EQ(csv.rfind("configuration,budget,runs,min,q1,median,q3,max,stopped_before\n", 0), 0u);
  // No run left at a budget: empty error fields.
  const std::vector<FixedBudgetRow> none = fixed_budget_rows("c", {{run_b(), 50, false}}, {100});
  EXPECT_EQ(fixed_budget_csv(none).substr(fixed_budget_csv(none).find('\n') + 1),
            "c,100,0,,,,,,1\n");
}

TEST(AnytimeDefaults, TargetsAndBudgets) {
  EXPECT_EQ(default_targets(5.0f), (std::vector<double>{5, 10, 25, 50, 500}));
  const double bound = static_cast<double>(0.1f);
  EXPECT_EQ(default_targets(0.1f)[1], bound * 2.0);
  EXPECT_EQ(default_budgets(999), (std::vector<uint64_t>{1000}));
  EXPECT_EQ(default_budgets(10000), (std::vector<uint64_t>{1000, 10000}));
  EXPECT_EQ(default_budgets(123456), (std::vector<uint64_t>{1000, 10000, 100000}));
}

}  // namespace
}  // namespace ondara
