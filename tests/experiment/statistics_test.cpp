// The statistics against values worked out independently: Wilson intervals
// from the roots of (k/n - p)^2 = z^2 p (1 - p) / n, textbook quantiles, and
// bootstrap intervals from the exact resampling distributions of tiny sets
// of runs (enumerated by hand below).
#include "experiment/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ondara {
namespace {

const double kInf = std::numeric_limits<double>::infinity();

struct WilsonCase {
  uint64_t successes;
  uint64_t trials;
  double low;
  double high;
};

TEST(WilsonInterval, MatchesTheRootsOfTheScoreEquation) {
  const WilsonCase cases[] = {
      {0, 1, 0.0, 0.793450685623},
      {1, 1, 0.206549314377, 1.0},
      {5, 10, 0.236593090513, 0.763406909487},
      {0, 10, 0.0, 0.277532799863},
      {10, 10, 0.722467200137, 1.0},
      {3, 8, 0.136844285824, 0.694257605397},
      {16, 16, 0.806392319466, 1.0},
  };
  for (const WilsonCase& c : cases) {
    const Interval interval = wilson_interval(c.successes, c.trials);
    EXPECT_NEAR(interval.low, c.low, 1e-11) << c.successes << "/" << c.trials;
    EXPECT_NEAR(interval.high, c.high, 1e-11) << c.successes << "/" << c.trials;
    EXPECT_GE(interval.low, 0.0);
    EXPECT_LE(interval.high, 1.0);
  }
}

TEST(WilsonInterval, NoTrialsIsTheWholeRange) {
  const Interval interval = wilson_interval(0, 0);
  EXPECT_EQ(interval.low, 0.0);
  EXPECT_EQ(interval.high, 1.0);
}

TEST(StepsSummary, InterpolatesBetweenOrderStatistics) {
  // 100 200 300: h = 0.5 for q1 (150), 1 for the median, 1.5 for q3 (250).
  const StepsSummary three = summarize_steps({300, 100, 200});
  EXPECT_EQ(three.min, 100);
  EXPECT_EQ(three.q1, 150);
  EXPECT_EQ(three.median, 200);
  EXPECT_EQ(three.q3, 250);
  EXPECT_EQ(three.max, 300);
  EXPECT_EQ(three.mean, 200);
  // 1 2 3 4: h = 0.75, 1.5, 2.25.
  const StepsSummary four = summarize_steps({4, 3, 2, 1});
  EXPECT_EQ(four.q1, 1.75);
  EXPECT_EQ(four.median, 2.5);
  EXPECT_EQ(four.q3, 3.25);
  EXPECT_EQ(four.mean, 2.5);
  // One run is every quantile.
  const StepsSummary one = summarize_steps({42});
  EXPECT_EQ(one.min, 42);
  EXPECT_EQ(one.q1, 42);
  EXPECT_EQ(one.median, 42);
  EXPECT_EQ(one.q3, 42);
  EXPECT_EQ(one.max, 42);
  EXPECT_EQ(one.mean, 42);
  EXPECT_TRUE(std::isnan(summarize_steps({}).median));
}

TEST(ExpectedRunningTime, CountsStoppedRunsAtTheirStepsDone) {
  EXPECT_DOUBLE_EQ(expected_running_time({{100, true}, {300, true}, {1000, false}, {200, true}}),
                   1600.0 / 3.0);
  EXPECT_EQ(expected_running_time({{42, true}}), 42.0);
  EXPECT_EQ(expected_running_time({{50, false}}), kInf);
  EXPECT_EQ(expected_running_time({{50, false}, {70, false}}), kInf);
  EXPECT_EQ(expected_running_time({}), kInf);
}

TEST(SplitMix64, GivesThePublishedSequence) {
  // The first outputs for seed 1234567 as published with the algorithm's
  // reference code.
  SplitMix64 generator(1234567);
  const uint64_t expected[] = {6457827717110365317ull, 3203168211198807973ull,
                               9817491932198370423ull, 4593380528125082431ull,
                               16408922859458223821ull};
  for (uint64_t value : expected) EXPECT_EQ(generator.next(), value);
}

TEST(SplitMix64, IndicesCoverTheRangeAndNoMore) {
  SplitMix64 generator(7);
  int seen[5] = {};
  for (int i = 0; i < 5000; ++i) {
    const uint32_t index = generator.below(5);
    ASSERT_LT(index, 5u);
    ++seen[index];
  }
  for (int count : seen) EXPECT_GT(count, 800);
  SplitMix64 single(7);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(single.below(1), 0u);
}

TEST(BootstrapErt, LandsOnTheExactResamplingQuantiles) {
  // Runs complete at 100, 300, 200 and one stopped at 1000: the 256 equally
  // likely resamples give ERT 150 on [0.0195, 0.0586) of the distribution
  // and 3200 on [0.9648, 0.9805), so the 2.5 % and 97.5 % points are those.
  const Interval four = bootstrap_ert_interval(
      {{100, true}, {300, true}, {1000, false}, {200, true}}, kBootstrapSeed, kBootstrapResamples);
  EXPECT_EQ(four.low, 150.0);
  EXPECT_EQ(four.high, 3200.0);
  // Complete at 10 and stopped at 30: ERT 10 (1/4), 40 (1/2), infinite (1/4).
  const Interval two =
      bootstrap_ert_interval({{10, true}, {30, false}}, kBootstrapSeed, kBootstrapResamples);
  EXPECT_EQ(two.low, 10.0);
  EXPECT_EQ(two.high, kInf);
}

TEST(BootstrapErt, DegenerateSetsOfRuns) {
  const Interval one = bootstrap_ert_interval({{42, true}}, kBootstrapSeed, kBootstrapResamples);
  EXPECT_EQ(one.low, 42.0);
  EXPECT_EQ(one.high, 42.0);
  const Interval none =
      bootstrap_ert_interval({{50, false}, {60, false}}, kBootstrapSeed, kBootstrapResamples);
  EXPECT_EQ(none.low, kInf);
  EXPECT_EQ(none.high, kInf);
  const Interval empty = bootstrap_ert_interval({}, kBootstrapSeed, kBootstrapResamples);
  EXPECT_EQ(empty.low, kInf);
}

TEST(BootstrapErt, TheFixedSeedMakesItReproducible) {
  const std::vector<RunOutcome> runs = {{120, true}, {80, true},   {500, false}, {230, true},
                                        {90, true},  {700, false}, {310, true}};
  const Interval a = bootstrap_ert_interval(runs, kBootstrapSeed, kBootstrapResamples);
  const Interval b = bootstrap_ert_interval(runs, kBootstrapSeed, kBootstrapResamples);
  EXPECT_EQ(a.low, b.low);
  EXPECT_EQ(a.high, b.high);
  EXPECT_LT(a.low, expected_running_time(runs));
  EXPECT_GT(a.high, expected_running_time(runs));
}

}  // namespace
}  // namespace ondara
