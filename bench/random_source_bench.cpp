/*
 * Times one draw per iteration, all from one generator left unseeded here.
 */
#include <benchmark/benchmark.h>

#include "random/random_source.h"

static void BM_RandomNext(benchmark::State& state) {
  ondara::RandomSource random;
  for (auto _ : state) benchmark::DoNotOptimize(random.next());
}
BENCHMARK(BM_RandomNext);
