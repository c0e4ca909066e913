#include "experiment/comparison.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace ondara {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The lower-tail quantile for 0 < p <= 0.5 by Acklam's rational
// approximation (relative error below 1.2e-9), then two Halley steps on
// Phi(x) - p with Phi from erfc, which is accurate in the lower tail.
double lower_normal_quantile(double p) {
  static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                                 -2.759285104469687e+02, 1.383577518672690e+02,
                                 -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                                 -1.556989798598866e+02, 6.680131188771972e+01,
                                 -1.328068155288572e+01};
  static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                                 -2.400758277161838e+00, -2.549732539343734e+00,
                                 4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01,
                                 2.445134137142996e+00, 3.754408661907416e+00};
  double x = 0.0;
  if (p < 0.02425) {
    const double q = std::sqrt(-2.0 * std::log(p));
    x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
  } else {
    const double q = p - 0.5;
    const double r = q * q;
    x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
        (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
  }
  for (int step = 0; step < 2; ++step) {
    const double e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
    const double u = e * std::sqrt(2.0 * M_PI) * std::exp(x * x / 2.0);
    x = x - u / (1.0 + x * u / 2.0);
  }
  return x;
}

// log C(n, k) through lgamma.
double log_binomial(double n, double k) {
  return std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0);
}

// The ERT of sums: +inf without a completion.
double ert_of(double total, uint64_t completed) {
  return completed == 0 ? kInf : total / static_cast<double>(completed);
}

}  // namespace

// Above 0.5 the quantile is the negated quantile of 1 - p, which is exact
// there (Sterbenz), so that the upper tail keeps its precision.
double normal_quantile(double p) {
  if (std::isnan(p)) return kNaN;
  if (p <= 0.0) return -kInf;
  if (p >= 1.0) return kInf;
  if (p > 0.5) return -lower_normal_quantile(1.0 - p);
  if (p == 0.5) return 0.0;
  return lower_normal_quantile(p);
}

double normal_two_sided_p(double z) {
  if (std::isnan(z)) return kNaN;
  return std::erfc(std::fabs(z) / std::sqrt(2.0));
}

// An empty sample has no proportion: both ends NaN.
Interval newcombe_difference_interval(uint64_t a, uint64_t m, uint64_t b, uint64_t n) {
  if (m == 0 || n == 0) return {kNaN, kNaN};
  const double p1 = static_cast<double>(a) / static_cast<double>(m);
  const double p2 = static_cast<double>(b) / static_cast<double>(n);
  const Interval w1 = wilson_interval(a, m);
  const Interval w2 = wilson_interval(b, n);
  const double d = p1 - p2;
  return {d - std::hypot(p1 - w1.low, w2.high - p2), d + std::hypot(w1.high - p1, p2 - w2.low)};
}

// x runs over the first row's possible counts max(0, K - n) .. min(m, K),
// K = a + b; each table's probability is C(m, x) C(n, K - x) / C(m + n, K),
// formed from logarithms so that a thousand runs a side do not overflow.
// The sum is capped at 1 (rounding may pass it by an ulp).
double fisher_exact_two_sided(uint64_t a, uint64_t m, uint64_t b, uint64_t n) {
  const uint64_t k = a + b;
  if (m == 0 || n == 0 || k == 0 || k == m + n) return 1.0;
  const double dm = static_cast<double>(m);
  const double dn = static_cast<double>(n);
  const double dk = static_cast<double>(k);
  const double log_total = log_binomial(dm + dn, dk);
  auto probability = [&](uint64_t x) {
    const double dx = static_cast<double>(x);
    return std::exp(log_binomial(dm, dx) + log_binomial(dn, dk - dx) - log_total);
  };
  const double observed = probability(a);
  const uint64_t low = k > n ? k - n : 0;
  const uint64_t high = std::min(m, k);
  double sum = 0.0;
  for (uint64_t x = low; x <= high; ++x) {
    const double p = probability(x);
    if (p <= observed * (1.0 + 1e-7)) sum += p;
  }
  return std::min(sum, 1.0);
}

// Both samples sorted together by time; at each distinct time the
// completions there are counted before the runs of that time (completed or
// censored) leave the risk set, so that a run censored at t is at risk for
// the completions at t.
LogRankResult log_rank_test(const std::vector<RunOutcome>& first,
                            const std::vector<RunOutcome>& second) {
  struct Entry {
    uint64_t time;
    bool complete;
    bool in_first;
  };
  std::vector<Entry> entries;
  entries.reserve(first.size() + second.size());
  for (const RunOutcome& run : first) entries.push_back({run.steps, run.complete, true});
  for (const RunOutcome& run : second) entries.push_back({run.steps, run.complete, false});
  std::sort(entries.begin(), entries.end(),
            [](const Entry& x, const Entry& y) { return x.time < y.time; });
  LogRankResult result;
  double at_risk = static_cast<double>(entries.size());
  double at_risk_first = static_cast<double>(first.size());
  size_t i = 0;
  while (i < entries.size()) {
    size_t j = i;
    double d = 0.0;
    double d1 = 0.0;
    double leaving_first = 0.0;
    for (; j < entries.size() && entries[j].time == entries[i].time; ++j) {
      if (entries[j].complete) {
        d += 1.0;
        if (entries[j].in_first) d1 += 1.0;
      }
      if (entries[j].in_first) leaving_first += 1.0;
    }
    if (d > 0.0) {
      const double share = at_risk_first / at_risk;
      result.observed += d1;
      result.expected += d * share;
      if (at_risk > 1.0) {
        result.variance += d * share * (1.0 - share) * (at_risk - d) / (at_risk - 1.0);
      }
    }
    at_risk -= static_cast<double>(j - i);
    at_risk_first -= leaving_first;
    i = j;
  }
  if (result.variance > 0.0) {
    const double difference = result.observed - result.expected;
    result.p = std::min(1.0, std::erfc(std::sqrt(difference * difference / result.variance / 2.0)));
    result.hazard_ratio = std::exp(difference / result.variance);
  } else {
    result.p = 1.0;
    result.hazard_ratio = kNaN;
  }
  return result;
}

// A NaN p-value (a comparison without a test) sorts last and stays NaN.
std::vector<double> holm_adjust(const std::vector<double>& p) {
  std::vector<size_t> order(p.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&p](size_t x, size_t y) {
    if (std::isnan(p[x])) return false;
    if (std::isnan(p[y])) return true;
    return p[x] < p[y];
  });
  std::vector<double> adjusted(p.size(), kNaN);
  const double m = static_cast<double>(p.size());
  double running = 0.0;
  for (size_t k = 0; k < order.size(); ++k) {
    const double value = p[order[k]];
    if (std::isnan(value)) continue;
    running = std::max(running, std::min(1.0, (m - static_cast<double>(k)) * value));
    adjusted[order[k]] = running;
  }
  return adjusted;
}

double ert_ratio(const std::vector<RunOutcome>& first, const std::vector<RunOutcome>& second) {
  const double baseline = expected_running_time(second);
  if (std::isinf(baseline)) return kNaN;
  return expected_running_time(first) / baseline;
}

// The ratio of a resample is formed from its sums, T1 C2 / (C1 T2), so
// that only the cases without completions need a rule of their own.
Interval bootstrap_ert_ratio_interval(const std::vector<RunOutcome>& first,
                                      const std::vector<RunOutcome>& second, uint64_t seed,
                                      int resamples) {
  if (first.empty() || second.empty() || resamples <= 0 ||
      std::isinf(expected_running_time(second))) {
    return {kNaN, kNaN};
  }
  SplitMix64 generator(seed);
  std::vector<double> values(static_cast<size_t>(resamples));
  auto draw = [&generator](const std::vector<RunOutcome>& runs, double& total,
                           uint64_t& completed) {
    const uint32_t n = static_cast<uint32_t>(runs.size());
    total = 0.0;
    completed = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const RunOutcome& run = runs[generator.below(n)];
      total += static_cast<double>(run.steps);
      if (run.complete) ++completed;
    }
  };
  for (double& value : values) {
    double total1 = 0.0;
    double total2 = 0.0;
    uint64_t completed1 = 0;
    uint64_t completed2 = 0;
    draw(first, total1, completed1);
    draw(second, total2, completed2);
    if (completed1 == 0) {
      value = kInf;
    } else if (completed2 == 0) {
      value = 0.0;
    } else {
      value = ert_of(total1, completed1) / ert_of(total2, completed2);
    }
  }
  std::sort(values.begin(), values.end());
  const uint64_t b = static_cast<uint64_t>(resamples);
  const uint64_t low_rank = (25 * b + 999) / 1000;
  const uint64_t high_rank = (975 * b + 999) / 1000;
  return {values[low_rank - 1], values[high_rank - 1]};
}

// The quotient is rounded up with a margin of a few ulps taken off first,
// so that a quotient that is whole in exact arithmetic is not pushed to the
// next integer by rounding.
uint64_t schoenfeld_runs(double hazard_ratio, double completed_fraction, double alpha,
                         double power) {
  if (!(completed_fraction > 0.0)) return 0;
  double h = kPlanningHazardRatio;
  if (hazard_ratio > 0.0 && std::isfinite(hazard_ratio) &&
      std::fabs(std::log(hazard_ratio)) > std::log(kPlanningHazardRatio)) {
    h = hazard_ratio;
  }
  const double z = normal_quantile(1.0 - alpha / 2.0) + normal_quantile(power);
  const double log_h = std::log(h);
  const double events = 4.0 * z * z / (log_h * log_h);
  const double runs = events / (2.0 * completed_fraction);
  return static_cast<uint64_t>(std::ceil(runs * (1.0 - 1e-12)));
}

}  // namespace ondara
