// The comparison statistics against values worked by hand on small tables
// and against published worked examples: normal quantiles from the printed
// tables, Newcombe's (1998) examples of the hybrid score interval, Fisher's
// test enumerated by hand, the log-rank test with ties worked step by step,
// Holm's adjustment and Schoenfeld's formula by hand.
#include "experiment/comparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ondara {
namespace {

const double kInf = std::numeric_limits<double>::infinity();

TEST(NormalQuantile, MatchesTheTables) {
  // Standard normal table values, to the digits printed there.
  const struct {
    double p;
    double z;
  } cases[] = {
      {0.975, 1.959963984540054},
      {0.8, 0.8416212335729143},
      {0.995, 2.5758293035489004},
      {0.025, -1.959963984540054},
      {0.999, 3.090232306167813},
      {1e-10, -6.361340902404056},
      {0.5, 0.0},
      {0.84134474606854293, 1.0},
  };
  for (const auto& c : cases) EXPECT_NEAR(normal_quantile(c.p), c.z, 1e-12) << c.p;
  EXPECT_EQ(normal_quantile(0.0), -kInf);
  EXPECT_EQ(normal_quantile(1.0), kInf);
  EXPECT_TRUE(std::isnan(normal_quantile(std::nan(""))));
}

TEST(NormalTwoSidedP, IsTheTwoTailsOfTheTable) {
  EXPECT_NEAR(normal_two_sided_p(1.959963984540054), 0.05, 1e-15);
  EXPECT_NEAR(normal_two_sided_p(-1.0), 0.31731050786291415, 1e-15);
  EXPECT_EQ(normal_two_sided_p(0.0), 1.0);
}

TEST(NewcombeInterval, MatchesThePublishedExamples) {
  // Newcombe (1998), Statistics in Medicine 17:873-890, Table II, the
  // hybrid score interval (method 10), to the four decimals printed.
  const struct {
    uint64_t a, m, b, n;
    double low, high;
  } cases[] = {
      {56, 70, 48, 80, 0.0524, 0.3339}, {9, 10, 3, 10, 0.1705, 0.8090},
      {5, 56, 0, 29, -0.0381, 0.1926},  {0, 10, 0, 20, -0.1611, 0.2775},
      {10, 10, 0, 20, 0.6791, 1.0000},
  };
  for (const auto& c : cases) {
    const Interval interval = newcombe_difference_interval(c.a, c.m, c.b, c.n);
    EXPECT_NEAR(interval.low, c.low, 5e-5) << c.a << "/" << c.m << " - " << c.b << "/" << c.n;
    EXPECT_NEAR(interval.high, c.high, 5e-5) << c.a << "/" << c.m << " - " << c.b << "/" << c.n;
  }
}

TEST(NewcombeInterval, IsUnknownForAnEmptySample) {
  EXPECT_TRUE(std::isnan(newcombe_difference_interval(0, 0, 3, 5).low));
  EXPECT_TRUE(std::isnan(newcombe_difference_interval(3, 5, 0, 0).high));
}

TEST(FisherExact, EnumeratedByHand) {
  // [3 1; 1 3]: margins 4, 4, K = 4; C(4,x) C(4,4-x) / C(8,4) for x = 0..4
  // is 1, 16, 36, 16, 1 over 70; the tables not above 16/70 sum to 34/70.
  EXPECT_NEAR(fisher_exact_two_sided(3, 4, 1, 4), 34.0 / 70.0, 1e-12);
  // [3 0; 0 3]: 1, 9, 9, 1 over 20; the two outer tables: 2/20.
  EXPECT_NEAR(fisher_exact_two_sided(3, 3, 0, 3), 0.1, 1e-12);
  // The most probable table is every table not more probable: 1.
  EXPECT_NEAR(fisher_exact_two_sided(2, 4, 2, 4), 1.0, 1e-12);
  // [2 0; 0 1]: x = 1, 2 with C(2,x) C(1,2-x) / C(3,2) = 2/3, 1/3: the
  // observed 1/3 alone.
  EXPECT_NEAR(fisher_exact_two_sided(2, 2, 0, 1), 1.0 / 3.0, 1e-12);
  // Margins that leave one table: 1.
  EXPECT_EQ(fisher_exact_two_sided(0, 5, 0, 7), 1.0);
  EXPECT_EQ(fisher_exact_two_sided(5, 5, 7, 7), 1.0);
  EXPECT_EQ(fisher_exact_two_sided(1, 1, 0, 1), 1.0);
}

TEST(FisherExact, IsSymmetricInTheTwoSamples) {
  EXPECT_NEAR(fisher_exact_two_sided(30, 30, 25, 30), fisher_exact_two_sided(25, 30, 30, 30),
              1e-12);
  // Large samples do not overflow: a thousand runs a side, equal rates.
  EXPECT_NEAR(fisher_exact_two_sided(500, 1000, 500, 1000), 1.0, 1e-9);
}

std::vector<RunOutcome> runs(std::initializer_list<RunOutcome> list) {
  return list;
}

TEST(LogRank, WithTiesWorkedByHand) {
  // First: completes at 3 and 5, censored at 5 and 8. Second: completes at
  // 5, 6 and 7, censored at 9. At each completion time (n at risk, n1 of
  // the first, d completions):
  //   t = 3: n 8, n1 4, d 1:  E 1/2,    V (1/2)(1/2)(7/7)       = 1/4
  //   t = 5: n 7, n1 3, d 2:  E 6/7,    V 2 (3/7)(4/7)(5/6)     = 20/49
  //          (the run censored at 5 is still at risk)
  //   t = 6: n 4, n1 1, d 1:  E 1/4,    V (1/4)(3/4)(3/3)       = 3/16
  //   t = 7: n 3, n1 1, d 1:  E 1/3,    V (1/3)(2/3)(2/2)       = 2/9
  // O = 2, E = 163/84, V = 7535/7056; chi^2 = (5/84)^2 / V and p its upper
  // tail on one degree of freedom, 0.954066627135 (a table of chi^2).
  const LogRankResult r = log_rank_test(runs({{3, true}, {5, true}, {5, false}, {8, false}}),
                                        runs({{5, true}, {6, true}, {7, true}, {9, false}}));
  EXPECT_DOUBLE_EQ(r.observed, 2.0);
  EXPECT_NEAR(r.expected, 163.0 / 84.0, 1e-14);
  EXPECT_NEAR(r.variance, 7535.0 / 7056.0, 1e-14);
  EXPECT_NEAR(r.p, 0.9540666271353255, 1e-12);
  EXPECT_NEAR(r.hazard_ratio, std::exp((5.0 / 84.0) / (7535.0 / 7056.0)), 1e-14);
}

TEST(LogRank, AllCensoredTellsNothing) {
  const LogRankResult r =
      log_rank_test(runs({{10, false}, {20, false}}), runs({{10, false}, {30, false}}));
  EXPECT_EQ(r.p, 1.0);
  EXPECT_EQ(r.variance, 0.0);
  EXPECT_TRUE(std::isnan(r.hazard_ratio));
}

TEST(LogRank, IdenticalSamplesGivePOne) {
  const std::vector<RunOutcome> sample = runs({{4, true}, {4, true}, {9, true}, {12, false}});
  const LogRankResult r = log_rank_test(sample, sample);
  EXPECT_NEAR(r.p, 1.0, 1e-15);
  EXPECT_NEAR(r.hazard_ratio, 1.0, 1e-15);
}

TEST(LogRank, OneRunEach) {
  // t = 5: n 2, n1 1, d 1: E 1/2, V 1/4; t = 7: n 1, n1 0: E 0, V 0
  // (one at risk). O = 1: chi^2 = (1/2)^2 / (1/4) = 1, p = 0.317310507863
  // (two tails of the normal beyond 1); HR = exp((1/2)/(1/4)) = e^2.
  const LogRankResult r = log_rank_test(runs({{5, true}}), runs({{7, true}}));
  EXPECT_NEAR(r.expected, 0.5, 1e-15);
  EXPECT_NEAR(r.variance, 0.25, 1e-15);
  EXPECT_NEAR(r.p, 0.31731050786291415, 1e-14);
  EXPECT_NEAR(r.hazard_ratio, std::exp(2.0), 1e-12);
}

TEST(LogRank, ASampleWithoutCompletionsCompletesLater) {
  // Second: completions at 2, 4, 6 with the first's two runs censored at
  // 10 at risk throughout: E = 2/5 + 2/4 + 2/3, O = 0, so HR < 1.
  const LogRankResult r =
      log_rank_test(runs({{10, false}, {10, false}}), runs({{2, true}, {4, true}, {6, true}}));
  EXPECT_DOUBLE_EQ(r.observed, 0.0);
  EXPECT_NEAR(r.expected, 2.0 / 5 + 2.0 / 4 + 2.0 / 3, 1e-14);
  // V: (2/5)(3/5) + (2/4)(2/4) + (2/3)(1/3), every d = 1.
  EXPECT_NEAR(r.variance, 6.0 / 25 + 1.0 / 4 + 2.0 / 9, 1e-14);
  EXPECT_LT(r.hazard_ratio, 1.0);
}

TEST(Holm, WorkedByHand) {
  // Sorted: 0.005 x 4 = 0.02, 0.01 x 3 = 0.03, 0.03 x 2 = 0.06, 0.04 x 1 =
  // 0.04, raised to the running maximum 0.06.
  const std::vector<double> adjusted = holm_adjust({0.01, 0.04, 0.03, 0.005});
  ASSERT_EQ(adjusted.size(), 4u);
  EXPECT_NEAR(adjusted[0], 0.03, 1e-15);
  EXPECT_NEAR(adjusted[1], 0.06, 1e-15);
  EXPECT_NEAR(adjusted[2], 0.06, 1e-15);
  EXPECT_NEAR(adjusted[3], 0.02, 1e-15);
  // Capped at 1: 0.6 x 2 = 1.2 -> 1, then 0.7 raised to 1.
  const std::vector<double> capped = holm_adjust({0.7, 0.6});
  EXPECT_EQ(capped[0], 1.0);
  EXPECT_EQ(capped[1], 1.0);
  // One test: unchanged.
  EXPECT_EQ(holm_adjust({0.042})[0], 0.042);
}

TEST(ErtRatio, PointEstimate) {
  // ERT 60 / 1 over ERT (10 + 30) / 1 = 1.5.
  EXPECT_DOUBLE_EQ(ert_ratio(runs({{60, true}}), runs({{10, true}, {30, false}})), 1.5);
  EXPECT_EQ(ert_ratio(runs({{60, false}}), runs({{10, true}})), kInf);
  EXPECT_TRUE(std::isnan(ert_ratio(runs({{60, true}}), runs({{10, false}}))));
}

TEST(ErtRatioBootstrap, EnumeratedByHand) {
  // First: one run, ERT 10 in every resample. Second: (10, complete) and
  // (30, stopped): resamples {c, c} ERT 10, ratio 1 (1/4); {c, s} or
  // {s, c} ERT 40, ratio 1/4 (1/2); {s, s} no completion, ratio 0 (1/4).
  // The 2.5 % point is 0 and the 97.5 % point 1 beyond any doubt at
  // B = 10000.
  const Interval interval = bootstrap_ert_ratio_interval(
      runs({{10, true}}), runs({{10, true}, {30, false}}), kBootstrapSeed, kBootstrapResamples);
  EXPECT_EQ(interval.low, 0.0);
  EXPECT_EQ(interval.high, 1.0);
  // The first never completes: every ratio infinite.
  const Interval never = bootstrap_ert_ratio_interval(runs({{10, false}}), runs({{10, true}}),
                                                      kBootstrapSeed, kBootstrapResamples);
  EXPECT_EQ(never.low, kInf);
  EXPECT_EQ(never.high, kInf);
  // The baseline never completes: no ratio.
  EXPECT_TRUE(std::isnan(bootstrap_ert_ratio_interval(runs({{10, true}}), runs({{10, false}}),
                                                      kBootstrapSeed, kBootstrapResamples)
                             .low));
}

TEST(ErtRatioBootstrap, IsReproducibleAndHoldsTheEstimate) {
  std::vector<RunOutcome> first;
  std::vector<RunOutcome> second;
  for (uint64_t i = 1; i <= 30; ++i) {
    first.push_back({100 * i, i % 5 != 0});
    second.push_back({130 * i, i % 4 != 0});
  }
  const Interval a = bootstrap_ert_ratio_interval(first, second, kBootstrapSeed, 2000);
  const Interval b = bootstrap_ert_ratio_interval(first, second, kBootstrapSeed, 2000);
  EXPECT_EQ(a.low, b.low);
  EXPECT_EQ(a.high, b.high);
  const double estimate = ert_ratio(first, second);
  EXPECT_LT(a.low, estimate);
  EXPECT_GT(a.high, estimate);
}

TEST(Schoenfeld, WorkedByHand) {
  // z(0.975) + z(0.8) = 1.959963984540054 + 0.841621233572914 =
  // 2.801585218112968; 4 z^2 = 31.39551703...
  // h = 1.25: (ln 1.25)^2 = 0.0497930...; D = 630.520171; p = 0.5: D / 1
  // = 630.52 -> 631. An observed 1.1 lies nearer 1 than 1.25: 631 too.
  EXPECT_EQ(schoenfeld_runs(1.1, 0.5, 0.05, 0.8), 631u);
  EXPECT_EQ(schoenfeld_runs(1.0 / 1.1, 0.5, 0.05, 0.8), 631u);
  // h = 0.5 lies further: (ln 2)^2 = 0.480453; D = 65.3457; p = 1: 32.67
  // -> 33.
  EXPECT_EQ(schoenfeld_runs(0.5, 1.0, 0.05, 0.8), 33u);
  // No effect size observed: 1.25; no completion: no figure.
  EXPECT_EQ(schoenfeld_runs(std::nan(""), 0.5, 0.05, 0.8), 631u);
  EXPECT_EQ(schoenfeld_runs(kInf, 0.5, 0.05, 0.8), 631u);
  EXPECT_EQ(schoenfeld_runs(1.5, 0.0, 0.05, 0.8), 0u);
}

}  // namespace
}  // namespace ondara
