#include <benchmark/benchmark.h>

#include <memory>

#include "bench_parameters.h"
#include "organism/instruction_generator.h"
#include "organism/interpreter.h"

namespace {

// A whole random organism of 65 instructions, as at start-up.
void BM_GenerateOrganism(benchmark::State& state) {
  auto organism = std::make_unique<ondara::Organism>();
  ondara::build_possibility_table(organism->generator.table, 68, 22, 10);
  ondara::RandomSource random;
  random.seed(812);
  const ondara::GenerationParameters p = bench_parameters();
  for (auto _ : state) {
    ondara::generate_organism(*organism, 65, p, random);
    benchmark::DoNotOptimize(organism->instructions[65].jump_target);
  }
}
BENCHMARK(BM_GenerateOrganism);

// One run of a compiled random organism per input 0 to 50, the way scoring
// calls the interpreter; the argument is the instruction count.
void BM_RunOrganism(benchmark::State& state) {
  auto organism = std::make_unique<ondara::Organism>();
  ondara::build_possibility_table(organism->generator.table, 68, 22, 10);
  ondara::RandomSource random;
  random.seed(2024);
  ondara::generate_organism(*organism, static_cast<uint32_t>(state.range(0)), bench_parameters(),
                            random);
  organism->cycle_limit = 100;
  ondara::compile_all(*organism);
  for (auto _ : state) {
    float sum = 0.0f;
    for (int x = 0; x <= 50; ++x) sum += ondara::run_organism(*organism, static_cast<float>(x));
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_RunOrganism)->Arg(1)->Arg(10)->Arg(65);

}  // namespace
