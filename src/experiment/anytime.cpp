#include "experiment/anytime.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "experiment/output_text.h"

namespace ondara {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The worst of the nine current errors; +inf while one is missing.
double worst_of(const double (&errors)[9]) {
  double worst = 0.0;
  for (double e : errors) worst = std::max(worst, e);
  return worst;
}

}  // namespace

// The events are taken a step at a time, so that a target met only once
// every champion of a step is in place counts at that step; a phase number
// outside 0..8 is ignored (the log reader refuses such lines).
bool first_step_reaching(const std::vector<ChampionPoint>& champions, double target,
                         uint64_t& step) {
  double errors[9];
  std::fill(std::begin(errors), std::end(errors), kInf);
  size_t i = 0;
  while (i < champions.size()) {
    const uint64_t at = champions[i].step;
    for (; i < champions.size() && champions[i].step == at; ++i) {
      if (champions[i].phase >= 0 && champions[i].phase < 9) {
        errors[champions[i].phase] = static_cast<double>(champions[i].error);
      }
    }
    if (worst_of(errors) <= target) {
      step = at;
      return true;
    }
  }
  return false;
}

// Champions of steps up to budget, in log order (a later champion of a
// phase replaces the earlier one).
double worst_error_at(const std::vector<ChampionPoint>& champions, uint64_t budget) {
  double errors[9];
  std::fill(std::begin(errors), std::end(errors), kInf);
  for (const ChampionPoint& c : champions) {
    if (c.step > budget) break;
    if (c.phase >= 0 && c.phase < 9) errors[c.phase] = static_cast<double>(c.error);
  }
  return worst_of(errors);
}

// A run that never reached the target adds all its steps, as the ERT of a
// run that never completes does.
std::vector<FixedTargetRow> fixed_target_rows(const std::string& configuration,
                                              const std::vector<AnytimeRun>& runs,
                                              const std::vector<double>& targets) {
  std::vector<FixedTargetRow> rows;
  for (const double target : targets) {
    FixedTargetRow row;
    row.configuration = configuration;
    row.target = target;
    row.runs = runs.size();
    // Reaching the target is the run's completion, for the ERT.
    std::vector<RunOutcome> outcomes;
    outcomes.reserve(runs.size());
    for (const AnytimeRun& run : runs) {
      RunOutcome outcome;
      outcome.complete = first_step_reaching(run.champions, target, outcome.steps);
      if (!outcome.complete) outcome.steps = run.steps;
      if (outcome.complete) ++row.reached;
      outcomes.push_back(outcome);
    }
    row.success_rate =
        row.runs == 0 ? 0.0 : static_cast<double>(row.reached) / static_cast<double>(row.runs);
    row.ert = expected_running_time(outcomes);
    rows.push_back(row);
  }
  return rows;
}

// A completed run keeps its final errors past its last step; a stopped run
// is known only up to the step it stopped at.
std::vector<FixedBudgetRow> fixed_budget_rows(const std::string& configuration,
                                              const std::vector<AnytimeRun>& runs,
                                              const std::vector<uint64_t>& budgets) {
  std::vector<FixedBudgetRow> rows;
  for (const uint64_t budget : budgets) {
    FixedBudgetRow row;
    row.configuration = configuration;
    row.budget = budget;
    std::vector<double> worst;
    for (const AnytimeRun& run : runs) {
      if (!run.complete && run.steps < budget) {
        ++row.stopped_before;
        continue;
      }
      worst.push_back(worst_error_at(run.champions, budget));
    }
    row.runs = worst.size();
    row.worst_error = summarize_steps(worst);
    rows.push_back(row);
  }
  return rows;
}

std::vector<double> default_targets(float max_error) {
  const double bound = static_cast<double>(max_error);
  return {bound, bound * 2.0, bound * 5.0, bound * 10.0, bound * 100.0};
}

// The powers stop before they could overflow.
std::vector<uint64_t> default_budgets(uint64_t longest_run) {
  std::vector<uint64_t> budgets = {1000};
  for (uint64_t b = 10000; b <= longest_run; b *= 10) {
    budgets.push_back(b);
    if (b > UINT64_MAX / 10) break;
  }
  return budgets;
}

std::string fixed_target_csv(const std::vector<FixedTargetRow>& rows) {
  std::string out = "configuration,target,runs,reached,success_rate,ert\n";
  for (const FixedTargetRow& row : rows) {
    out += csv_field(row.configuration) + ',' + csv_number(row.target) + ',' +
           std::to_string(row.runs) + ',' + std::to_string(row.reached) + ',' +
           csv_number(row.success_rate) + ',' + csv_number(row.ert) + '\n';
  }
  return out;
}

std::string fixed_budget_csv(const std::vector<FixedBudgetRow>& rows) {
  std::string out = "configuration,budget,runs,min,q1,median,q3,max,stopped_before\n";
  for (const FixedBudgetRow& row : rows) {
    const StepsSummary& w = row.worst_error;
    out += csv_field(row.configuration) + ',' + std::to_string(row.budget) + ',' +
           std::to_string(row.runs) + ',' + csv_number(w.min) + ',' + csv_number(w.q1) + ',' +
           csv_number(w.median) + ',' + csv_number(w.q3) + ',' + csv_number(w.max) + ',' +
           std::to_string(row.stopped_before) + '\n';
  }
  return out;
}

}  // namespace ondara
