// Stamp and reseed: the two clock operations with which the random source
// is seeded.
#pragma once

#include "driver/random_source.h"
#include "driver/seed_source.h"
#include "organism/organism.h"

namespace ondara {

// Stores the seed source's start-up stamp in the organism.
inline void stamp(Organism& organism, SeedSource& seeds) {
  organism.time_stamp = seeds.stamp();
}

// Seeds the random source with the next seed after the organism's stamp and
// stores that seed as the new stamp.
inline void reseed(Organism& organism, SeedSource& seeds, RandomSource& random) {
  const uint32_t seed = seeds.next_seed(organism.time_stamp);
  random.seed(seed);
  organism.time_stamp = seed;
}

}  // namespace ondara
