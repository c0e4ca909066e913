// Statistics of a set of seeded runs of one configuration: the success rate
// with its Wilson score interval, quantiles of the steps to completion, the
// expected running time (ERT) and a bootstrap interval for it drawn from a
// generator with a fixed seed, so that the same runs always give the same
// interval.
#pragma once

#include <cstdint>
#include <vector>

namespace ondara {

struct Interval {
  double low = 0.0;
  double high = 0.0;
};

// The 95 % normal quantile used by the intervals.
constexpr double kNormalQuantile95 = 1.959963984540054;

// Wilson score interval at 95 % for successes out of trials, clamped to
// [0, 1]. trials = 0 carries no information: [0, 1].
Interval wilson_interval(uint64_t successes, uint64_t trials);

// Quantile p (0 to 1) of ascending values by linear interpolation between
// order statistics: h = (n - 1) p, v[floor h] + (h - floor h)(v[floor h + 1]
// - v[floor h]). One value is every quantile; an empty list gives NaN.
double quantile_of_sorted(const std::vector<double>& sorted, double p);

// Minimum, quartiles, median, maximum and mean of a list of steps.
struct StepsSummary {
  double min = 0.0;
  double q1 = 0.0;
  double median = 0.0;
  double q3 = 0.0;
  double max = 0.0;
  double mean = 0.0;
};

// The summary of steps (any order); all NaN when the list is empty.
StepsSummary summarize_steps(std::vector<double> steps);

// What the ERT needs of one run: its steps (to completion, or done before a
// budget stopped it) and whether it completed.
struct RunOutcome {
  uint64_t steps = 0;
  bool complete = false;
};

// ERT = (sum of the steps of all runs) / (completed runs): +infinity when
// no run completed (also for an empty list). The sum is formed in double;
// it is exact up to 2^53 steps in all.
double expected_running_time(const std::vector<RunOutcome>& runs);

// SplitMix64 (Steele, Lea and Flood 2014; Vigna's public-domain reference):
// state += 0x9E3779B97F4A7C15, then two xor-shift-multiply rounds. It draws
// only the bootstrap's resampling, never anything of a search.
class SplitMix64 {
 public:
  explicit SplitMix64(uint64_t seed) : state_(seed) {}
  uint64_t next();
  // An index from 0 to n - 1 (n from 1 to 2^32): the high 32 bits of a draw
  // times n, shifted down by 32 (bias below n / 2^32).
  uint32_t below(uint32_t n);

 private:
  uint64_t state_;
};

constexpr uint64_t kBootstrapSeed = 1;
constexpr int kBootstrapResamples = 10000;

// Percentile bootstrap interval at 95 % of the ERT: resamples times, draw as
// many runs as given with replacement (one below() per draw, in order), take
// the ERT of the resample (+infinity without a completed run), sort, and
// take the values of rank ceil(0.025 B) and ceil(0.975 B) (1-based). An empty
// list gives [+inf, +inf].
Interval bootstrap_ert_interval(const std::vector<RunOutcome>& runs, uint64_t seed, int resamples);

}  // namespace ondara
