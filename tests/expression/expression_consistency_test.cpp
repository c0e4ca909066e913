// The compact evaluation against a plain reading of the rules: a reference
// evaluator that walks the text tables (operand texts parsed with strtod at
// every use, values and marks removed from working lists one by one) must
// agree bit for bit on many random well-formed expressions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "expression/compiled_expression.h"
#include "expression/expression_compiler.h"
#include "expression/expression_evaluator.h"
#include "expression/expression_test_support.h"
#include "random/random_source.h"

namespace ondara {
namespace {

using testing_support::bits;

// Value of one operand entry by its first character.
float reference_operand(const char* text, float x, float y, const float* results) {
  const char c = text[0];
  if ((c >= '0' && c <= '9') || c == '.') return static_cast<float>(std::strtod(text, nullptr));
  if (c == 'x') return x;
  if (c == 'y') return y;
  if (c >= 'A' && c <= 'Z') return results[c - 'A'];
  return 0.0f;
}

// Sub-expression j evaluated in three passes over a working list: the
// quotients, then the products, then the sum.
double reference_row(const CompiledExpression& record, int j, float x, float y,
                     const float* results, bool& error) {
  float value[kOperandsPerRow + 1];
  char mark[kOperandsPerRow + 1];
  int n = 0;
  for (int i = 0;; ++i) {
    value[i] = reference_operand(record.operands[j][i], x, y, results);
    mark[i] = record.operators[j][i];
    if (mark[i] == 'F') {
      n = i;
      break;
    }
  }
  auto remove = [&](int p) {  // drops value p+1 and mark p
    for (int k = p + 1; k < n; ++k) value[k] = value[k + 1];
    for (int k = p; k < n; ++k) mark[k] = mark[k + 1];
    --n;
  };
  for (int p = 0; p <= n; ++p) {
    while (mark[p] == '/') {
      if (value[p + 1] == 0.0f || std::isnan(value[p + 1])) {
        error = true;
        return 0.0;
      }
      value[p] = value[p] / value[p + 1];
      remove(p);
    }
  }
  for (int p = 0; p <= n; ++p) {
    while (mark[p] == '*') {
      value[p] = value[p] * value[p + 1];
      remove(p);
    }
  }
  double r = value[0];
  for (int i = 0; i < n; ++i) {
    if (mark[i] == '+') r += value[i + 1];
    if (mark[i] == '-') r -= value[i + 1];
  }
  return r;
}

float reference_evaluate(const CompiledExpression& record, float x, float y, float* results,
                         bool& error) {
  error = false;
  for (int j = 0; j <= record.last_index; ++j) {
    results[j] = static_cast<float>(reference_row(record, j, x, y, results, error));
  }
  return error ? 0.0f : results[record.last_index];
}

// A random expression of the generated kind: one-character operands x and 1
// to 9 (and now and then y), the four operators, balanced parentheses, and
// sometimes a "-" that opens the text or a group. With caret, "^" now and
// then stands for an operator.
std::string random_expression(RandomSource& random, int operators, int paren_percent, bool caret) {
  std::string text;
  int open = 0;
  for (int k = 0;; ++k) {
    if ((text.empty() || text.back() == '(') && random.below(100) < 10) text += '-';
    while (open < 20 && random.below(100) < paren_percent) {
      text += '(';
      ++open;
      if (random.below(100) < 10) text += '-';
    }
    const int pick = random.below(20);
    text += pick < 7 ? 'x' : (pick == 7 ? 'y' : static_cast<char>('1' + random.below(9)));
    if (open > 0 && random.below(100) < paren_percent) {
      text += ')';
      --open;
    }
    if (k == operators) break;
    text += (caret && random.below(20) == 0) ? '^' : "+-*/"[random.below(4)];
  }
  text += std::string(open, ')');
  return text;
}

bool same(float a, float b) {
  return std::isnan(a) ? std::isnan(b) : bits(a) == bits(b);
}

// Also the compact form alone, built without the trial evaluation and copied
// out of its record (as the compiled programs keep it), evaluates the same.
TEST(ExpressionConsistency, CompactEvaluationMatchesTheTextTables) {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> xs = {0.0f,  -0.0f,  1.0f,  -1.0f, 0.5f,        2.0f,        3.0f,
                           7.0f,  -7.0f,  1e-3f, 9.0f,  1e-40f,      1e30f,       -1e30f,
                           3e38f, -3e38f, inf,   -inf,  16777216.0f, 16777217.0f, std::nanf("")};
  RandomSource random;
  random.seed(20240611u);
  for (int i = 0; i < 12; ++i) {
    xs.push_back(static_cast<float>(random.next() - 16384) /
                 static_cast<float>(1 + random.below(50)));
  }

  auto record = std::make_unique<CompiledExpression>();  // reused, like the organism's records
  auto fresh = std::make_unique<CompiledExpression>();
  // Each text also built without the trial evaluation, and the entries in
  // use copied into one form reused for every text, so that whatever a
  // longer earlier text left beyond them is there to be misread.
  auto built = std::make_unique<CompiledExpression>();
  auto kept = std::make_unique<CompactForm>();
  int compiled = 0;
  for (int trial = 0; trial < 6000; ++trial) {
    const int operators = 1 + random.below(trial % 3 == 0 ? 19 : 6);
    const int paren_percent = random.below(4) == 0 ? 0 : 5 + random.below(40);
    const std::string text = random_expression(random, operators, paren_percent, trial % 5 == 0);
    std::string buffer = text;
    compile_expression(*record, buffer.data(), 0.0f, 0.0f);
    if (record->status != CompileStatus::ok) continue;  // beyond the limits of the tables
    ++compiled;
    std::string built_text = text;
    build_expression(*built, built_text.data());
    ASSERT_EQ(built_text, buffer);
    copy_compact_form(*kept, built->compact);
    for (float x : xs) {
      const float y = trial % 7 == 0 ? x * 0.5f : 0.0f;
      float results[kTextSlots];
      bool error = false;
      const float expected = reference_evaluate(*record, x, y, results, error);
      const float value = evaluate_expression(*record, x, y);
      ASSERT_TRUE(same(value, expected))
          << text << " at x = " << x << ": " << value << " instead of " << expected;
      ASSERT_EQ(record->error, error ? 1 : 0) << text << " at x = " << x;
      for (int j = 0; j <= record->last_index; ++j) {
        ASSERT_TRUE(same(record->results[j], results[j])) << text << " row " << j;
      }
      bool failed = false;
      ASSERT_TRUE(same(evaluate_compact(*kept, x, y, failed), expected)) << text << " kept form";
      ASSERT_EQ(failed, error) << text << " kept form at x = " << x;
    }
    // compile's own value is the evaluation at its trial point, 0 on error.
    const float x = xs[static_cast<size_t>(trial) % xs.size()];
    float results[kTextSlots];
    bool error = false;
    const float expected = reference_evaluate(*record, x, 0.0f, results, error);
    buffer = text;
    ASSERT_TRUE(same(compile_expression(*fresh, buffer.data(), x, 0.0f), error ? 0.0f : expected))
        << text;
    ASSERT_EQ(fresh->error, 0);
  }
  EXPECT_GT(compiled, 4000);  // most random texts must fit, or the test proves little
}

}  // namespace
}  // namespace ondara
