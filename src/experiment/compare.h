// The comparison of each configuration of a folder of runs with a
// baseline: success rates, expected running times and the steps to
// completion as censored times, a verdict in words with Holm's adjustment
// over the comparisons, and for an undecided one the seeds that would
// settle it; the files DIR/compare.csv and DIR/compare.json and the table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "experiment/statistics.h"
#include "experiment/summary.h"

namespace ondara {

constexpr double kDefaultAlpha = 0.05;
constexpr double kPlanningPower = 0.8;

enum class Verdict { faster, slower, not_distinguishable };

// One configuration against the baseline. NaN stands for a value that does
// not exist (null in the files).
struct ComparisonRecord {
  std::string configuration;
  std::string baseline;
  uint64_t runs = 0;
  uint64_t completed = 0;
  uint64_t baseline_runs = 0;
  uint64_t baseline_completed = 0;
  double success_difference = 0.0;  // configuration minus baseline
  Interval success_difference_ci;
  double fisher_p = 1.0;
  double ert_ratio =
      0.0;  // +inf: only the configuration never completes; NaN: the baseline never does
  Interval ert_ratio_ci;
  double logrank_p = 1.0;
  double hazard_ratio = 0.0;  // NaN without a completion to compare
  double logrank_p_holm = 1.0;
  Verdict verdict = Verdict::not_distinguishable;
  uint64_t seeds_for_power = 0;  // 0: none given (decided, or nothing completed)
};

// The default baseline: the first configuration in name order that is no
// variant (its name does not read back as <stem>+KEY=V), else the first in
// name order. "" when there is none.
std::string default_baseline(const std::vector<ConfigurationSummary>& configurations);

// Every other configuration of the rows against baseline, in name order,
// with Holm's adjustment over all of them at level alpha.
std::vector<ComparisonRecord> compare_configurations(const std::vector<SummaryRow>& rows,
                                                     const std::string& baseline, double alpha);

// The text of compare.csv (the keys of compare.json, the intervals as
// _low and _high columns) and of compare.json ({"alpha":A,"comparisons":[...]}).
std::string compare_csv(const std::vector<ComparisonRecord>& records);
std::string compare_json(const std::vector<ComparisonRecord>& records, double alpha);

// The table: one line per comparison, ending with the verdict in words.
void print_compare_table(std::FILE* out, const std::vector<ComparisonRecord>& records,
                         double alpha);

enum class CompareResult { ok, no_runs, one_configuration, no_baseline, damaged, unwritten };

// Reads the runs of dir, compares them against baseline (empty: the
// default), writes both files and prints the table on out; messages on err.
CompareResult compare_folder(const std::string& dir, const std::string& baseline, double alpha,
                             std::FILE* out, std::FILE* err);

}  // namespace ondara
