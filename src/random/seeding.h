// Stamp and reseed: the two clock operations with which the random source
// is seeded. Both work on the time stamp that the organism carries.
#pragma once

#include <cstdint>

#include "random/random_source.h"
#include "random/seed_source.h"

namespace ondara {

// Stores the seed source's start-up stamp in time_stamp.
inline void stamp(uint32_t& time_stamp, SeedSource& seeds) {
  time_stamp = seeds.stamp();
}

// Seeds the random source with the next seed after time_stamp and stores that
// seed as the new stamp.
inline void reseed(uint32_t& time_stamp, SeedSource& seeds, RandomSource& random) {
  const uint32_t seed = seeds.next_seed(time_stamp);
  random.seed(seed);
  time_stamp = seed;
}

}  // namespace ondara
