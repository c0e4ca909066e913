// The statistics of a comparison of two configurations from their runs: the
// difference of success rates with its score interval and exact test, the
// ratio of expected running times with a bootstrap interval, the log-rank
// test of the steps to completion with its hazard ratio, the Holm
// adjustment of several such tests, and the seeds that would settle an
// undecided comparison.
#pragma once

#include <cstdint>
#include <vector>

#include "experiment/statistics.h"

namespace ondara {

// The standard normal quantile z(p) for 0 < p < 1: a rational first guess
// refined by Halley steps on erfc, so that it is good to a few ulps.
// p <= 0 gives -inf, p >= 1 +inf, NaN gives NaN.
double normal_quantile(double p);

// The two-sided p-value of a standard normal statistic z: erfc(|z| / sqrt 2).
double normal_two_sided_p(double z);

// Newcombe's hybrid score interval at 95 % for p1 - p2, p1 = a / m and
// p2 = b / n, from the two Wilson intervals (l1, u1) and (l2, u2):
// [d - sqrt((p1 - l1)^2 + (u2 - p2)^2), d + sqrt((u1 - p1)^2 + (p2 - l2)^2)].
// m = 0 or n = 0 gives NaN ends.
Interval newcombe_difference_interval(uint64_t a, uint64_t m, uint64_t b, uint64_t n);

// Fisher's exact test of the 2 x 2 table [a, m - a; b, n - b], two-sided:
// the sum of the probabilities, under the hypergeometric law with the
// margins fixed, of the tables not more probable than the observed one (a
// relative tolerance of 1e-7 keeps tables of equal probability together
// despite rounding). Empty margins give 1.
double fisher_exact_two_sided(uint64_t a, uint64_t m, uint64_t b, uint64_t n);

// The log-rank (Mantel-Cox) test of two samples of right-censored times.
// At each time t where some run completes: n runs at risk (time >= t, so a
// run censored at t is still at risk), n1 of the first sample, d
// completions, d1 of the first; E += d n1 / n, V += d (n1 / n)(1 - n1 / n)
// (n - d) / (n - 1) (0 when n = 1). O is the first sample's completions.
struct LogRankResult {
  double observed = 0.0;  // O, of the first sample
  double expected = 0.0;  // E
  double variance = 0.0;  // V
  double p = 1.0;         // two-sided, from (O - E)^2 / V on one degree of freedom; 1 when V = 0
  // Peto's estimate exp((O - E) / V): above 1, the first sample completes
  // sooner. NaN when V = 0 (no completion, or nothing to tell them apart).
  double hazard_ratio = 0.0;
};
LogRankResult log_rank_test(const std::vector<RunOutcome>& first,
                            const std::vector<RunOutcome>& second);

// Holm's step-down adjustment of p-values: sorted ascending, the k-th
// (1-based) of m becomes max over j <= k of min(1, (m - j + 1) p_j); the
// result is in the order given.
std::vector<double> holm_adjust(const std::vector<double>& p);

// ERT(first) / ERT(second): +inf when only the first never completes, NaN
// when the second never completes.
double ert_ratio(const std::vector<RunOutcome>& first, const std::vector<RunOutcome>& second);

// Percentile bootstrap interval at 95 % of the ERT ratio: for each of
// resamples, first as many runs of the first sample with replacement, then
// of the second (one below() each, in that order), and the ratio of the
// resample's ERTs; 0 when only the second drew no completion, +inf when the
// first drew none (both: +inf, the ratio being unknown); sorted, the values
// of rank ceil(0.025 B) and ceil(0.975 B). NaN ends when the second sample
// never completes, or either is empty.
Interval bootstrap_ert_ratio_interval(const std::vector<RunOutcome>& first,
                                      const std::vector<RunOutcome>& second, uint64_t seed,
                                      int resamples);

// Schoenfeld's number of runs per configuration for a log-rank test at
// level alpha (two-sided) with power: events D = 4 (z(1 - alpha/2) +
// z(power))^2 / (ln h)^2, runs ceil(D / (2 p)) with p the fraction of runs
// that complete. h is the observed hazard ratio or 1.25, whichever lies
// further from 1 (on the log scale); an observed ratio that is 0, infinite
// or NaN is no effect size, and 1.25 is used. 0 when p is not above 0 (no
// completion: no number of runs is known to suffice).
uint64_t schoenfeld_runs(double hazard_ratio, double completed_fraction, double alpha,
                         double power);
constexpr double kPlanningHazardRatio = 1.25;

}  // namespace ondara
