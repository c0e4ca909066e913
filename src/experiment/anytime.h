// Anytime views of a set of runs, from the champion events of each log: the
// worst phase error after each step (the largest of the nine champions'
// errors, a phase without a champion counting as infinite), read at fixed
// targets (how many runs reached an error, and at what expected cost) and at
// fixed budgets (the spread of the worst error after a number of steps).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "experiment/statistics.h"

namespace ondara {

// One champion event of a log.
struct ChampionPoint {
  uint64_t step = 0;
  int phase = 0;  // 0 to 8
  float error = 0.0f;
};

// What the views need of one run: its champions in log order, its steps
// (to completion, or to its stop) and whether it completed.
struct AnytimeRun {
  std::vector<ChampionPoint> champions;
  uint64_t steps = 0;
  bool complete = false;
};

// The first step after which the worst error is at most target (all the
// champions of a step taken together), or false when it never is.
bool first_step_reaching(const std::vector<ChampionPoint>& champions, double target,
                         uint64_t& step);

// The worst error after step budget: +inf while a phase has no champion.
double worst_error_at(const std::vector<ChampionPoint>& champions, uint64_t budget);

struct FixedTargetRow {
  std::string configuration;
  double target = 0.0;
  uint64_t runs = 0;
  uint64_t reached = 0;
  double success_rate = 0.0;  // reached / runs
  // (sum over runs of the first step that reached the target, or of the
  // steps run when none did) / reached; +inf when no run reached it.
  double ert = 0.0;
};

struct FixedBudgetRow {
  std::string configuration;
  uint64_t budget = 0;
  uint64_t runs = 0;            // the runs that completed or ran at least budget steps
  StepsSummary worst_error;     // over those runs; NaN when there are none
  uint64_t stopped_before = 0;  // runs left out: stopped before budget
};

// One row per target, in the order given.
std::vector<FixedTargetRow> fixed_target_rows(const std::string& configuration,
                                              const std::vector<AnytimeRun>& runs,
                                              const std::vector<double>& targets);

// One row per budget, in the order given.
std::vector<FixedBudgetRow> fixed_budget_rows(const std::string& configuration,
                                              const std::vector<AnytimeRun>& runs,
                                              const std::vector<uint64_t>& budgets);

// The targets used when none are given: the error bound times 1, 2, 5, 10
// and 100 (in double, from the bound's single-precision value).
std::vector<double> default_targets(float max_error);

// The budgets used when none are given: 1000, 10000, ... up to the longest
// run (1000 alone when every run is shorter).
std::vector<uint64_t> default_budgets(uint64_t longest_run);

// The text of fixed_target.csv (configuration,target,runs,reached,
// success_rate,ert) and of fixed_budget.csv (configuration,budget,runs,min,
// q1,median,q3,max,stopped_before). Numbers as the shortest text that reads
// back as the same double, "inf" for infinity; the error columns are empty
// when no run counts at that budget.
std::string fixed_target_csv(const std::vector<FixedTargetRow>& rows);
std::string fixed_budget_csv(const std::vector<FixedBudgetRow>& rows);

}  // namespace ondara
