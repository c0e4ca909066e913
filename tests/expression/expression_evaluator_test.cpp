#include "expression/expression_evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "expression/expression_compiler.h"
#include "expression/expression_test_support.h"

namespace ondara {
namespace {

using testing_support::bits;
using testing_support::compile_copy;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct EvaluateCase {
  std::string text;
  float x;
  float value;  // NaN: the value must be a NaN
  int error;
};

// Exact values, compared bit for bit (so -0 is told from +0). Each one is
// worked out by hand from the rules: quotients, then products, each rounded to
// single precision, then the sum in double precision.
TEST(ExpressionEvaluator, EdgeCases) {
  const std::vector<EvaluateCase> cases = {
      {"x*x+1", 3.0f, 10.0f, 0},
      {"(x+2)*3", 1.0f, 9.0f, 0},
      {"-x+4", 1.0f, 3.0f, 0},
      {"x/0", 5.0f, 0.0f, 1},
      {"2*3/4", 9.0f, 1.5f, 0},  // 2 * (3/4): the quotient first
      {"6/3/2", 9.0f, 1.0f, 0},
      {"1-2-3", 9.0f, -4.0f, 0},
      {"2-3*4+5", 9.0f, -5.0f, 0},
      {"((x+1)*(x-1))/2", 3.0f, 4.0f, 0},
      {"x-(2-(x+1))", 3.0f, 5.0f, 0},
      {"12+3", 9.0f, 15.0f, 0},
      {"x/3", 1.0f, 0.3333333432674408f, 0},
      {"x+1-x", 16777216.0f, 1.0f, 0},  // 16777217 exists in double, not in float
      {"x*x/x", 1e30f, 1e30f, 0},       // x * (x/x), never x*x
      {"x*x", 1e30f, kInf, 0},          // overflow is no error
      {"1/(x-x)", 2.0f, 0.0f, 1},
      {"y+x", 3.0f, 3.0f, 0},
      {"(x)", 2.0f, 2.0f, 0},
      {"x", -0.0f, -0.0f, 0},
      {"x*(0-1)", 0.0f, -0.0f, 0},     // the sum starts at the product, -0
      {"1/(x*(0-1))", 0.0f, 0.0f, 1},  // a divisor of -0 is zero
      {"1/(x-x)", kInf, 0.0f, 1},      // inf - inf is NaN: no divisor
      {"x/2", kNaN, kNaN, 0},          // a NaN dividend is no error
      {"x/x", kInf, kNaN, 0},
      {"1/x", kInf, 0.0f, 0},
      {"1/x", 1e-45f, kInf, 0},  // a denormal divisor is not zero
      {"x/3*3", 1.0f, 1.0f, 0},  // (1/3 as float) * 3 rounds back to 1
      {"x/3+x/3+x/3", 1.0f, static_cast<float>(3.0 * static_cast<double>(1.0f / 3.0f)), 0},
      {"2*x/3", 1.0f, 2.0f * (1.0f / 3.0f), 0},
      {"x/3/7*2*5", 1.0f, ((1.0f / 3.0f) / 7.0f) * 2.0f * 5.0f, 0},
      {"x^2", 5.0f, 5.0f, 0},  // "^" gives the value behind it nothing
      {"2^3+4", 0.0f, 6.0f, 0},
      {"2^3/0", 0.0f, 0.0f, 1},  // its divisions are still checked
      {"(1/x)+2", 0.0f, 0.0f, 1},
      {"16777216+1+1", 0.0f, 16777218.0f, 0},
      {"0.1+0.2", 0.0f, static_cast<float>(static_cast<double>(0.1f) + 0.2f), 0},
  };
  for (const EvaluateCase& c : cases) {
    SCOPED_TRACE(c.text + " at " + std::to_string(c.x));
    auto record = std::make_unique<CompiledExpression>();
    compile_copy(*record, c.text, 1.0f);
    ASSERT_EQ(record->status, CompileStatus::ok);
    const float value = evaluate_expression(*record, c.x, 0.0f);
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(value)) << value;
    } else {
      EXPECT_EQ(bits(value), bits(c.value)) << value << " instead of " << c.value;
    }
    EXPECT_EQ(record->error, c.error);
  }
}

// A failed group yields 0 and later sub-expressions go on with that 0.
TEST(ExpressionEvaluator, DivisionByZeroInAGroupLetsLaterRowsGoOn) {
  auto record = std::make_unique<CompiledExpression>();
  compile_copy(*record, "(1/x)+(x+2)*3", 1.0f);
  ASSERT_EQ(record->last_index, 2);
  EXPECT_EQ(bits(evaluate_expression(*record, 0.0f, 0.0f)), bits(0.0f));
  EXPECT_EQ(record->error, 1);
  EXPECT_EQ(record->results[0], 2.0f);  // "x+2" is group 0 (rightmost)
  EXPECT_EQ(bits(record->results[1]), bits(0.0f));
  EXPECT_EQ(record->results[2], 6.0f);  // 0 + 2*3
}

TEST(ExpressionEvaluator, ErrorFlagStartsAtZeroOnEveryEvaluation) {
  auto record = std::make_unique<CompiledExpression>();
  compile_copy(*record, "1/x", 0.0f);
  EXPECT_EQ(record->error, 0);
  EXPECT_EQ(evaluate_expression(*record, 0.0f, 0.0f), 0.0f);
  EXPECT_EQ(record->error, 1);
  EXPECT_EQ(evaluate_expression(*record, 2.0f, 0.0f), 0.5f);
  EXPECT_EQ(record->error, 0);
}

// Results hold every sub-expression of the latest evaluation.
TEST(ExpressionEvaluator, WritesTheResultOfEverySubexpression) {
  auto record = std::make_unique<CompiledExpression>();
  compile_copy(*record, "((x+1)*(x-1))/2", 0.0f);
  EXPECT_EQ(evaluate_expression(*record, 5.0f, 0.0f), 12.0f);
  EXPECT_EQ(record->results[0], 4.0f);
  EXPECT_EQ(record->results[1], 6.0f);
  EXPECT_EQ(record->results[2], 24.0f);
  EXPECT_EQ(record->results[3], 12.0f);
}

// One record evaluated at several points gives what separate compiles give.
TEST(ExpressionEvaluator, ReevaluatingMatchesFreshCompiles) {
  const std::string text = "x*(x+(x*(x-1)))/(x+9)-7";
  auto reused = std::make_unique<CompiledExpression>();
  compile_copy(*reused, text, 0.0f);
  for (float x : {1.0f, 2.0f, 3.0f, -4.5f}) {
    auto fresh = std::make_unique<CompiledExpression>();
    const float compiled = compile_copy(*fresh, text, x);
    EXPECT_EQ(bits(evaluate_expression(*reused, x, 0.0f)), bits(compiled));
  }
}

TEST(ExpressionEvaluator, ANeverCompiledRecordEvaluatesToZero) {
  auto record = std::make_unique<CompiledExpression>();
  EXPECT_EQ(evaluate_expression(*record, 3.0f, 0.0f), 0.0f);
  EXPECT_EQ(record->error, 0);
}

}  // namespace
}  // namespace ondara
