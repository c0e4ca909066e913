#include "experiment/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ondara {

// Centre (p + z²/2n) / (1 + z²/n), half-width z/(1 + z²/n) · sqrt(p(1 - p)/n
// + z²/4n²); rounding may push an end a few ulps past 0 or 1, so both ends
// are clamped.
Interval wilson_interval(uint64_t successes, uint64_t trials) {
  if (trials == 0) return {0.0, 1.0};
  const double n = static_cast<double>(trials);
  const double p = static_cast<double>(successes) / n;
  const double z2 = kNormalQuantile95 * kNormalQuantile95;
  const double denominator = 1.0 + z2 / n;
  const double centre = (p + z2 / (2.0 * n)) / denominator;
  const double half =
      kNormalQuantile95 / denominator * std::sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n));
  return {std::clamp(centre - half, 0.0, 1.0), std::clamp(centre + half, 0.0, 1.0)};
}

// Linear interpolation between the two order statistics around h = (n-1)p;
// when h is whole the upper neighbour is not read (so the last value needs
// no neighbour beyond it).
double quantile_of_sorted(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return std::numeric_limits<double>::quiet_NaN();
  const double h = static_cast<double>(sorted.size() - 1) * p;
  const size_t below = static_cast<size_t>(std::floor(h));
  const double fraction = h - static_cast<double>(below);
  // Equal neighbours are the quantile itself, infinite ones included (whose
  // difference would be NaN).
  if (fraction == 0.0 || below + 1 >= sorted.size() || sorted[below] == sorted[below + 1])
    return sorted[below];
  return sorted[below] + fraction * (sorted[below + 1] - sorted[below]);
}

// Sorts its own copy; the mean is the sum in double over the count.
StepsSummary summarize_steps(std::vector<double> steps) {
  StepsSummary summary;
  if (steps.empty()) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, nan, nan, nan, nan};
  }
  std::sort(steps.begin(), steps.end());
  double sum = 0.0;
  for (double s : steps) sum += s;
  summary.min = steps.front();
  summary.q1 = quantile_of_sorted(steps, 0.25);
  summary.median = quantile_of_sorted(steps, 0.5);
  summary.q3 = quantile_of_sorted(steps, 0.75);
  summary.max = steps.back();
  summary.mean = sum / static_cast<double>(steps.size());
  return summary;
}

// Zero completed runs is the infinite ERT, not a division by zero.
double expected_running_time(const std::vector<RunOutcome>& runs) {
  double total = 0.0;
  uint64_t completed = 0;
  for (const RunOutcome& run : runs) {
    total += static_cast<double>(run.steps);
    if (run.complete) ++completed;
  }
  if (completed == 0) return std::numeric_limits<double>::infinity();
  return total / static_cast<double>(completed);
}

// One SplitMix64 output; the state wraps modulo 2^64.
uint64_t SplitMix64::next() {
  state_ += 0x9E3779B97F4A7C15ull;
  uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// (high 32 bits) · n < 2^64, so the product cannot overflow.
uint32_t SplitMix64::below(uint32_t n) {
  return static_cast<uint32_t>(((next() >> 32) * static_cast<uint64_t>(n)) >> 32);
}

// Ranks ceil(0.025 B) and ceil(0.975 B) are taken with integer arithmetic
// ((25 B + 999) / 1000) so that no rounding of 0.025 · B moves them; the
// resample ERT is +inf when it drew no completed run, and +inf sorts last.
Interval bootstrap_ert_interval(const std::vector<RunOutcome>& runs, uint64_t seed, int resamples) {
  const double inf = std::numeric_limits<double>::infinity();
  if (runs.empty() || resamples <= 0) return {inf, inf};
  SplitMix64 generator(seed);
  const uint32_t n = static_cast<uint32_t>(runs.size());
  std::vector<double> values(static_cast<size_t>(resamples));
  for (double& value : values) {
    double total = 0.0;
    uint64_t completed = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const RunOutcome& run = runs[generator.below(n)];
      total += static_cast<double>(run.steps);
      if (run.complete) ++completed;
    }
    value = completed == 0 ? inf : total / static_cast<double>(completed);
  }
  std::sort(values.begin(), values.end());
  const uint64_t b = static_cast<uint64_t>(resamples);
  const uint64_t low_rank = (25 * b + 999) / 1000;
  const uint64_t high_rank = (975 * b + 999) / 1000;
  return {values[low_rank - 1], values[high_rank - 1]};
}

}  // namespace ondara
