// Cost of one evaluate and one compile for typical generated expressions.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "expression/compiled_expression.h"
#include "expression/expression_compiler.h"
#include "expression/expression_evaluator.h"
#include "random/random_source.h"

namespace {

const char* const kTypical[] = {
    "x+3*x-7",            // one row of four operands
    "(x*2)/(9-x)",        // three rows of two
    "9/4*4-9",            // a quotient inside a product
    "x/2*(3/2)",          // a group
    "((x+1)*(x-1))/2",    // nested groups
    "(x)+(((3)))*x",      // groups of one operand
    "x*2+x/3-x*4+5/x-6",  // a row longer than the straight-line shapes
};

std::unique_ptr<ondara::CompiledExpression> compiled(const char* text) {
  auto record = std::make_unique<ondara::CompiledExpression>();
  std::string buffer = text;
  ondara::compile_expression(*record, buffer.data(), 0.0f, 0.0f);
  return record;
}

// One expression evaluated again and again at changing x.
void BM_Evaluate(benchmark::State& state) {
  auto record = compiled(kTypical[state.range(0)]);
  state.SetLabel(kTypical[state.range(0)]);
  float x = 1.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ondara::evaluate_expression(*record, x, 0.0f));
    x += 1.0f;
    if (x > 50.0f) x = 0.0f;
  }
}
BENCHMARK(BM_Evaluate)->DenseRange(0, 6);

// Many different random generated expressions in turn, as the instructions
// of an organism are: the dispatch cannot settle on one expression.
void BM_EvaluateMixed(benchmark::State& state) {
  constexpr int kRecords = 64;
  ondara::RandomSource random;
  random.seed(7u);
  std::vector<std::unique_ptr<ondara::CompiledExpression>> records;
  for (int r = 0; r < kRecords; ++r) {
    std::string text;
    int open = 0;
    const int operators = 1 + random.below(4);
    for (int k = 0;; ++k) {
      while (open < 3 && random.below(100) < 20) {
        text += '(';
        ++open;
      }
      text += random.below(3) == 0 ? 'x' : static_cast<char>('1' + random.below(9));
      if (open > 0 && random.below(100) < 30) {
        text += ')';
        --open;
      }
      if (k == operators) break;
      text += "+-*/"[random.below(4)];
    }
    text += std::string(open, ')');
    records.push_back(compiled(text.c_str()));
  }
  float x = 1.0f;
  int r = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ondara::evaluate_expression(*records[r], x, 0.0f));
    r = (r + 1) % kRecords;
    x = x > 50.0f ? 0.0f : x + 1.0f;
  }
}
BENCHMARK(BM_EvaluateMixed);

void BM_Compile(benchmark::State& state) {
  auto record = std::make_unique<ondara::CompiledExpression>();
  const char* text = kTypical[state.range(0)];
  state.SetLabel(text);
  char buffer[64];
  for (auto _ : state) {
    std::strcpy(buffer, text);
    benchmark::DoNotOptimize(ondara::compile_expression(*record, buffer, 0.0f, 0.0f));
  }
}
BENCHMARK(BM_Compile)->DenseRange(0, 6);

// What the compiled programs' pool does with a text: build (compile without
// the trial evaluation) and copy the compact form out of the scratch record,
// against the direct compile of a plain text into the pooled form.
void BM_PoolBuild(benchmark::State& state) {
  auto record = std::make_unique<ondara::CompiledExpression>();
  auto kept = std::make_unique<ondara::CompactForm>();
  const char* text = kTypical[state.range(0)];
  state.SetLabel(text);
  char buffer[64];
  for (auto _ : state) {
    std::strcpy(buffer, text);
    ondara::build_expression(*record, buffer);
    ondara::copy_compact_form(*kept, record->compact);
    benchmark::DoNotOptimize(kept->row_count);
  }
}
BENCHMARK(BM_PoolBuild)->DenseRange(0, 6);

void BM_DirectCompile(benchmark::State& state) {
  auto kept = std::make_unique<ondara::CompactForm>();
  const char* text = kTypical[state.range(0)];
  state.SetLabel(text);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ondara::build_compact_directly(*kept, text));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DirectCompile)->DenseRange(0, 6);

}  // namespace
