#include "search/call_budget.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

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
