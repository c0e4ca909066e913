#include "random/random_source.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

// The reference stream: state 1 before any seeding.
TEST(RandomSource, UnseededStreamStartsFromStateOne) {
  RandomSource random;
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int value : expected) EXPECT_EQ(random.next(), value);
}

// Known vectors of the generator state * 214013 + 2531011 (mod 2^32), value
// bits 16 to 30. The values for seed 1 are the well-known first outputs of
// the classic C library rand() built on these constants; the others, and the
// states, were computed once with arbitrary-precision integers (Python), not
// with this code. Seed 4294967295 makes the first product wrap.
TEST(RandomSource, SeededStreamsMatchKnownVectors) {
  const struct {
    uint32_t seed;
    int values[5];
    uint32_t state_after;
  } cases[] = {
      {1u, {41, 18467, 6334, 26500, 19169}, 0xcae1df84u},
      {0u, {38, 7719, 21238, 2437, 8855}, 0xa2974c77u},
      {12345u, {7584, 19164, 25795, 22125, 5828}, 0x96c47a5cu},
      {4294967295u, {35, 29739, 3374, 11141, 31308}, 0x7a4cb96au},
      {2654435769u, {20224, 10921, 8592, 25443, 7623}, 0x9dc7b5dcu},
  };
  for (const auto& c : cases) {
    RandomSource random;
    random.next();  // seeding restarts whatever was drawn before
    random.seed(c.seed);
    for (int value : c.values) EXPECT_EQ(random.next(), value) << "seed " << c.seed;
    EXPECT_EQ(random.state(), c.state_after) << "seed " << c.seed;
  }
}

// The 10000th value after seed 1, from the same independent computation.
TEST(RandomSource, LongStreamMatchesItsKnownValue) {
  RandomSource random;
  random.seed(1);
  int value = 0;
  for (int i = 0; i < 10000; ++i) value = random.next();
  EXPECT_EQ(value, 18796);
  EXPECT_EQ(random.state(), 0xc96c24d1u);
}

// A saved state continues the stream exactly (what a checkpoint relies on).
TEST(RandomSource, SetStateContinuesTheStream) {
  RandomSource random;
  random.seed(12345);
  random.next();
  random.next();
  RandomSource copy;
  copy.set_state(random.state());
  EXPECT_EQ(copy.next(), 25795);
  EXPECT_EQ(random.next(), 25795);
}

TEST(RandomSource, DrawsStayInRange) {
  RandomSource random;
  random.seed(777);
  for (int i = 0; i < 10000; ++i) {
    const int v = random.next();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, RandomSource::kMax);
    const int p = random.percentage();
    ASSERT_GE(p, 1);
    ASSERT_LE(p, 100);
  }
}

// A jump of n draws lands where n draws do, from several states, for
// counts around the powers of two and far beyond any one run's draws; the
// counter counts the draws, and setting the state does not move it.
TEST(RandomSource, JumpLandsWhereTheDrawsLand) {
  const uint32_t starts[] = {1u, 0u, 12345u, 4294967295u};
  const uint32_t counts[] = {0u, 1u, 2u, 3u, 31u, 32u, 33u, 1000u, 65535u, 65536u, 300001u};
  for (uint32_t start : starts) {
    for (uint32_t n : counts) {
      RandomSource random;
      random.set_state(start);
      for (uint32_t i = 0; i < n; ++i) random.next();
      EXPECT_EQ(stream_jump(n).apply(start), random.state()) << start << " " << n;
      EXPECT_EQ(random.draws(), n);
    }
  }
  RandomSource random;
  random.below(7);
  random.percentage();
  random.set_state(99u);
  random.seed(5u);
  EXPECT_EQ(random.draws(), 2u);
}

}  // namespace
}  // namespace ondara
