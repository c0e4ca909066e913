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

TEST(RandomSource, SeedingRestartsTheStream) {
  RandomSource random;
  random.next();
  random.seed(1);
  EXPECT_EQ(random.next(), 41);
  random.seed(0);
  EXPECT_EQ(random.next(), 38);  // (2531011 >> 16) & 0x7FFF
  random.seed(12345);
  // 12345 * 214013 + 2531011 = 2644511296 -> bits 16..30
  EXPECT_EQ(random.next(), static_cast<int>((2644511296u >> 16) & 0x7FFFu));
}

TEST(RandomSource, StateWrapsModulo32Bits) {
  RandomSource random;
  random.seed(0xFFFFFFFFu);
  const uint32_t next = 0xFFFFFFFFu * 214013u + 2531011u;
  EXPECT_EQ(random.next(), static_cast<int>((next >> 16) & 0x7FFFu));
  EXPECT_EQ(random.state(), next);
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

}  // namespace
}  // namespace ondara
