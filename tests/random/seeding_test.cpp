/*
 * Checks that stamp and reseed carry a seed through time_stamp into a RandomSource, from a clock
 * or from a fixed sequence. stamp comes first and records the starting value; reseed then moves
 * time_stamp on and seeds the generator with the new value. The scripted clock counts readings and
 * pauses, so waiting is tested without real time passing.
 */
#include "random/seeding.h"

#include <gtest/gtest.h>

#include <vector>

namespace ondara {
namespace {

// A clock that reads a scripted list of seconds, repeating the last one.
class ScriptedClock final : public Clock {
 public:
  explicit ScriptedClock(std::vector<uint32_t> seconds) : seconds_(std::move(seconds)) {}
  uint32_t now_seconds() override {
    ++reads;
    const uint32_t value = seconds_[next_];
    // Stays on the last entry, so {7, 9} reads 7, 9, 9 and so on; the list needs at least one.
    if (next_ + 1 < seconds_.size()) ++next_;
    return value;
  }
  void pause() override { ++pauses; }
  int reads = 0;
  int pauses = 0;

 private:
  std::vector<uint32_t> seconds_;
  size_t next_ = 0;
};

TEST(Seeding, ReseedWaitsForAnotherSecondAndSeedsWithIt) {
  ScriptedClock clock({100, 100, 100, 100, 101, 102});
  ClockSeedSource seeds(clock);
  uint32_t time_stamp = 0;
  RandomSource random;
  stamp(time_stamp, seeds);
  EXPECT_EQ(time_stamp, 100u);
  reseed(time_stamp, seeds, random);
  EXPECT_EQ(time_stamp, 101u);
  // One reading by stamp, then four by reseed: 100 three times, then 101; 102 stays unread.
  EXPECT_EQ(clock.reads, 5);
  EXPECT_EQ(clock.pauses, 3);  // it paused between readings instead of spinning
  RandomSource expected;
  expected.seed(101);
  EXPECT_EQ(random.next(), expected.next());
}

TEST(Seeding, ReseedDoesNotWaitWhenTheSecondHasPassed) {
  ScriptedClock clock({7, 9});
  ClockSeedSource seeds(clock);
  uint32_t time_stamp = 0;
  RandomSource random;
  stamp(time_stamp, seeds);
  reseed(time_stamp, seeds, random);
  EXPECT_EQ(time_stamp, 9u);
  EXPECT_EQ(clock.pauses, 0);
}

TEST(Seeding, SeededModeSeedsNThenStridesWithoutAClock) {
  const uint32_t n = 4000000000u;
  SequenceSeedSource seeds(n);
  uint32_t time_stamp = 0;
  RandomSource random;
  stamp(time_stamp, seeds);
  // One stride below n, 1345564231, so that the first reseed lands on n itself.
  EXPECT_EQ(time_stamp, n - 2654435769u);
  const uint32_t expected[] = {n, n + 2654435769u, n + 2u * 2654435769u};  // mod 2^32
  for (uint32_t seed : expected) {
    reseed(time_stamp, seeds, random);
    EXPECT_EQ(time_stamp, seed);
    EXPECT_EQ(random.state(), seed);
  }
  EXPECT_EQ(expected[1], 2359468473u);  // wrapped
}

}  // namespace
}  // namespace ondara
