#include "expression/expression_compiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "expression/expression_evaluator.h"
#include "expression/expression_test_support.h"
#include "random/random_source.h"

namespace ondara {
namespace {

using testing_support::bits;
using testing_support::compile_copy;

struct ExpectedRow {
  std::string text;
  std::vector<std::string> operands;  // empty: not checked
  std::string marks;                  // marks up to and with the end mark; empty: not checked
};

struct CompileCase {
  std::string text;
  std::vector<ExpectedRow> rows;  // sub-expression 0 first; the last is the main expression
};

// Sub-expression texts, operands and marks of worked examples: groups are
// numbered innermost first and right to left, and a leading "-" gets a "0".
TEST(ExpressionCompiler, FilesSubexpressionsOperandsAndMarks) {
  const std::vector<CompileCase> cases = {
      {"(x+2)*3", {{"x+2", {"x", "2"}, "+F"}, {"@A*3", {"A", "3"}, "*F"}}},
      {"(1)+(2)", {{"2", {"2"}, "F"}, {"1", {"1"}, "F"}, {"@B+@A", {"B", "A"}, "+F"}}},
      {"x*(x+(x*(x-1)))",
       {{"x-1", {"x", "1"}, "-F"},
        {"x*@A", {"x", "A"}, "*F"},
        {"x+@B", {"x", "B"}, "+F"},
        {"x*@C", {"x", "C"}, "*F"}}},
      {"((x+1)*(x-1))/2",
       {{"x-1", {}, ""}, {"x+1", {}, ""}, {"@B*@A", {"B", "A"}, "*F"}, {"@C/2", {"C", "2"}, "/F"}}},
      {"-x+4", {{"0-x+4", {"0", "x", "4"}, "-+F"}}},
      {"x*(-3)", {{"0-3", {"0", "3"}, "-F"}, {"x*@A", {"x", "A"}, "*F"}}},
      {"(x)", {{"x", {"x"}, "F"}, {"@A", {"A"}, "F"}}},
      {"((x))", {{"x", {"x"}, "F"}, {"@A", {"A"}, "F"}, {"@B", {"B"}, "F"}}},
      {"x*2+1", {{"x*2+1", {"x", "2", "1"}, "*+F"}}},
      {"12.5*x", {{"12.5*x", {"12.5", "x"}, "*F"}}},
      {"(x)*10", {{"x", {"x"}, "F"}, {"@A*10", {"A", "10"}, "*F"}}},
      {"y/.5", {{"y/.5", {"y", ".5"}, "/F"}}},
      {"x^2", {{"x^2", {"x", "2"}, "^F"}}},
      {"()+1", {{"", {}, "F"}, {"@A+1", {"A", "1"}, "+F"}}},
      {"", {{"", {}, "F"}}},
  };
  for (const CompileCase& c : cases) {
    SCOPED_TRACE(c.text);
    auto record = std::make_unique<CompiledExpression>();
    compile_copy(*record, c.text, 0.0f);
    EXPECT_EQ(record->status, CompileStatus::ok);
    ASSERT_EQ(record->last_index, static_cast<int>(c.rows.size()) - 1);
    for (size_t j = 0; j < c.rows.size(); ++j) {
      SCOPED_TRACE(j);
      const ExpectedRow& row = c.rows[j];
      EXPECT_STREQ(record->texts[j], row.text.c_str());
      for (size_t i = 0; i < row.operands.size(); ++i) {
        EXPECT_STREQ(record->operands[j][i], row.operands[i].c_str());
      }
      if (!row.marks.empty()) {
        EXPECT_EQ(std::string(record->operators[j], row.marks.size()), row.marks);
      }
    }
    EXPECT_STREQ(record->texts[c.rows.size()], "");  // the slot above the main expression is empty
  }
}

TEST(ExpressionCompiler, ReturnsTheValueAtTheTrialPoint) {
  auto record = std::make_unique<CompiledExpression>();
  EXPECT_EQ(compile_copy(*record, "(x+2)*3", 0.0f), 6.0f);
  EXPECT_EQ(compile_copy(*record, "x*x+y", 3.0f, 2.0f), 11.0f);
  EXPECT_EQ(record->error, 0);
}

// A division by zero during compile's own evaluation gives 0 and a clear flag.
TEST(ExpressionCompiler, DivisionByZeroAtTheTrialPointReturnsZeroWithClearFlag) {
  auto record = std::make_unique<CompiledExpression>();
  EXPECT_EQ(bits(compile_copy(*record, "1/x", 0.0f)), bits(0.0f));
  EXPECT_EQ(record->error, 0);
  EXPECT_EQ(record->status, CompileStatus::ok);
  // The record still works at other points.
  EXPECT_EQ(evaluate_expression(*record, 4.0f, 0.0f), 0.25f);
}

TEST(ExpressionCompiler, NormalisesTheCallersTextInPlace) {
  struct Case {
    std::string text;
    std::string normalised;
  };
  const std::vector<Case> cases = {
      {"X * 2", "x*2"},
      {"x\t+\n1\r", "x+1"},
      {"\x01\x1e(X)\x1f", "(x)\x1f"},  // 31 is kept, 0..30 are not
      {"x\x7f\x80\xe9+\xff"
       "2",
       "x\x7f+2"},
      {"ABCXYZ", "abcxyz"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.normalised);
    std::string buffer = c.text;
    auto record = std::make_unique<CompiledExpression>();
    compile_expression(*record, buffer.data(), 0.0f, 0.0f);
    EXPECT_STREQ(buffer.c_str(), c.normalised.c_str());

    std::string again = c.text;
    EXPECT_EQ(normalize_expression_text(again.data()), static_cast<int>(c.normalised.size()));
    EXPECT_STREQ(again.c_str(), c.normalised.c_str());
  }
}

// A record reused for a shorter text behaves exactly like a fresh one.
TEST(ExpressionCompiler, RecompilingWithAShorterTextLeavesNoTrace) {
  auto reused = std::make_unique<CompiledExpression>();
  compile_copy(*reused, "((x+1)*(x-1))/2+(3*(x/(x-7)))", 1.0f);
  ASSERT_EQ(reused->last_index, 6);
  EXPECT_EQ(compile_copy(*reused, "x-1", 3.0f), 2.0f);

  auto fresh = std::make_unique<CompiledExpression>();
  compile_copy(*fresh, "x-1", 3.0f);
  EXPECT_EQ(reused->last_index, 0);
  EXPECT_STREQ(reused->texts[0], "x-1");
  EXPECT_STREQ(reused->texts[1], "");
  EXPECT_EQ(std::string(reused->operators[0], 2), "-F");
  for (float x : {0.0f, 1.0f, 7.0f, -2.5f, 1e20f}) {
    EXPECT_EQ(bits(evaluate_expression(*reused, x, 0.0f)),
              bits(evaluate_expression(*fresh, x, 0.0f)));
    EXPECT_EQ(reused->error, 0);
  }
}

// Upper limits of the tables: 26 groups fit, a 27th does not.
TEST(ExpressionCompiler, TwentySixNestedGroupsFitAndTwentySevenDoNot) {
  auto nested = [](int pairs) { return std::string(pairs, '(') + "x" + std::string(pairs, ')'); };
  auto record = std::make_unique<CompiledExpression>();

  EXPECT_EQ(compile_copy(*record, nested(26), 5.0f), 5.0f);
  EXPECT_EQ(record->status, CompileStatus::ok);
  EXPECT_EQ(record->last_index, 26);
  EXPECT_STREQ(record->texts[0], "x");
  EXPECT_STREQ(record->texts[25], "@Y");
  EXPECT_STREQ(record->texts[26], "@Z");
  EXPECT_EQ(evaluate_expression(*record, -3.0f, 0.0f), -3.0f);

  compile_copy(*record, nested(27), 5.0f);
  EXPECT_EQ(record->status, CompileStatus::too_many_groups);
  EXPECT_LE(record->last_index, 26);
  evaluate_expression(*record, 1.0f, 0.0f);  // stays inside the record, value meaningless
}

std::string repeat(const std::string& piece, int times, const std::string& glue) {
  std::string text;
  for (int i = 0; i < times; ++i) text += (i ? glue : "") + piece;
  return text;
}

// Three groups of 20 operands each, 126 characters in all: "12+1+...+1"
// (40 characters, value 31) and twice "1+1+...+1" (39 characters, value 20).
std::string longest_text() {
  const std::string group40 = "12+" + repeat("1", 19, "+");
  const std::string group39 = repeat("1", 20, "+");
  return "(" + group40 + ")+(" + group39 + ")+(" + group39 + ")";
}

// Each way a text can leave the language or the limits, next to the largest
// text that still fits.
TEST(ExpressionCompiler, ReportsTextsBeyondTheLimits) {
  const std::string at126 = longest_text();
  ASSERT_EQ(at126.size(), 126u);
  const std::string main48 = repeat("123456789", 4, "+") + "+12345678";
  ASSERT_EQ(main48.size(), 48u);
  const std::string main47 = main48.substr(0, 47);
  const std::string group49 = repeat("123456789", 4, "+") + "+123456789";
  ASSERT_EQ(group49.size(), 49u);

  struct Case {
    std::string text;
    CompileStatus status;
  };
  const std::vector<Case> cases = {
      {at126, CompileStatus::ok},
      {"  " + at126 + "\t", CompileStatus::ok},  // the limit counts the stripped text
      {at126 + "1", CompileStatus::too_long},
      {main48, CompileStatus::ok},
      {main48 + "1", CompileStatus::subexpression_too_long},
      {"(" + group49 + ")", CompileStatus::ok},
      {"(" + group49 + "1)", CompileStatus::subexpression_too_long},
      {"(-" + main47 + ")", CompileStatus::ok},                       // 49 with its "0"
      {"(-" + main48 + ")", CompileStatus::subexpression_too_long},   // 50 with its "0"
      {"(-" + group49 + ")", CompileStatus::subexpression_too_long},  // 50 before it
      {"-" + main47, CompileStatus::ok},                              // "@" and 48
      {"-" + main48, CompileStatus::subexpression_too_long},          // "@" and 49
      {repeat("x", 20, "+"), CompileStatus::ok},
      {repeat("x", 21, "+"), CompileStatus::too_many_operands},
      {std::string("1").append(20, '+').append("1"), CompileStatus::too_many_operands},  // 20 marks
      {"123456789*x", CompileStatus::ok},
      {"1234567890*x", CompileStatus::number_too_long},
      {"(x+1", CompileStatus::unbalanced},
      {"x+1)", CompileStatus::unbalanced},
      {")(", CompileStatus::unbalanced},
      {"(x))+((1)", CompileStatus::unbalanced},
      {std::string(27, '(') + "x" + std::string(27, ')'), CompileStatus::too_many_groups},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto record = std::make_unique<CompiledExpression>();
    compile_copy(*record, c.text, 1.0f);
    EXPECT_EQ(record->status, c.status);
    EXPECT_EQ(record->error, 0);
    EXPECT_LT(record->last_index, kTableRows);
    for (int j = 0; j <= record->last_index; ++j) {
      EXPECT_LT(std::strlen(record->texts[j]), static_cast<size_t>(kTextChars));
    }
  }
}

TEST(ExpressionCompiler, TextsWithinTheLimitsKeepTheirValues) {
  auto record = std::make_unique<CompiledExpression>();
  EXPECT_EQ(compile_copy(*record, longest_text(), 0.0f), 71.0f);
  EXPECT_EQ(compile_copy(*record, "123456789*x", 1.0f), 123456792.0f);  // rounded to float
  EXPECT_EQ(compile_copy(*record, repeat("x", 20, "+"), 0.5f), 10.0f);
  EXPECT_EQ(compile_copy(*record, std::string("-").append(repeat("1", 19, "+")), 0.0f),
            17.0f);  // "0-1+1+...", 20 operands
}

// Unbalanced text: a "(" with nothing to close it turns into "<", which then
// falls into a number; a lone ")" stays in the text.
TEST(ExpressionCompiler, UnbalancedParenthesesAreKeptAsDescribed) {
  auto record = std::make_unique<CompiledExpression>();
  compile_copy(*record, "(x+1", 0.0f);
  EXPECT_EQ(record->last_index, 0);
  EXPECT_STREQ(record->texts[0], "<x+1");
  EXPECT_STREQ(record->operands[0][0], "<");
  EXPECT_STREQ(record->operands[0][1], "x");

  compile_copy(*record, "(x)+1)", 0.0f);
  EXPECT_EQ(record->status, CompileStatus::unbalanced);
  EXPECT_EQ(record->last_index, 1);
  EXPECT_STREQ(record->texts[1], "@A+1)");
  EXPECT_STREQ(record->operands[1][1], "1)");

  compile_copy(*record, "((x)", 0.0f);
  EXPECT_EQ(record->status, CompileStatus::unbalanced);
  EXPECT_STREQ(record->texts[0], "x");
  EXPECT_STREQ(record->texts[1], "<@A");
}

// Texts far beyond every limit and full of stray characters: compile must
// stay inside the record and leave one that evaluate can walk.
TEST(ExpressionCompiler, HostileTextsStayInsideTheRecord) {
  const std::vector<std::string> texts = {
      std::string(300, '('),
      std::string(300, ')'),
      std::string(300, '-'),
      std::string(300, '1'),
      std::string(300, '@'),
      "@",
      "x@",
      "@@@@",
      "((((((((((((((((((((((((((((((x))))))))))))))))))))))))))))))",
      "()()()()()()()()()()()()()()()()()()()()()()()()()()()()()()",
      "-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-x)))))))))))))))))))))))))))",
      "1/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0",
      "x^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^",
      "sin(x)*cos(y)+exp(1e5)/log(.)",
      "1e39*1e39-1e39*1e39",
  };
  auto record = std::make_unique<CompiledExpression>();
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    compile_copy(*record, text, 2.0f);
    EXPECT_EQ(record->error, 0);
    EXPECT_GE(record->last_index, 0);
    EXPECT_LT(record->last_index, kTableRows);
    evaluate_expression(*record, 3.0f, 0.0f);
    EXPECT_LE(record->error, 1);
  }
}

// Random texts over the characters that matter to compile, of any length:
// every table entry that compile fills stays within its array and closed.
TEST(ExpressionCompiler, RandomTextsStayInsideTheRecord) {
  const std::string alphabet = "((((()))))@@xXyY+-*/^..0123456789eAZ \t<";
  RandomSource random;
  random.seed(99u);
  auto record = std::make_unique<CompiledExpression>();
  for (int trial = 0; trial < 3000; ++trial) {
    std::string text(static_cast<size_t>(random.below(trial % 10 == 0 ? 300 : 60)), ' ');
    for (char& c : text)
      c = alphabet[static_cast<size_t>(random.below(static_cast<int>(alphabet.size())))];
    compile_copy(*record, text, 1.0f);
    ASSERT_GE(record->last_index, 0);
    ASSERT_LT(record->last_index, kTableRows);
    for (int j = 0; j <= record->last_index; ++j) {
      ASSERT_LT(std::strlen(record->texts[j]), static_cast<size_t>(kTextChars)) << text;
      ASSERT_NE(std::memchr(record->operators[j], kEndMark, kOperandsPerRow), nullptr) << text;
      for (int i = 0; i < kOperandsPerRow; ++i) {
        ASSERT_NE(std::memchr(record->operands[j][i], '\0', kOperandChars), nullptr) << text;
      }
    }
    evaluate_expression(*record, static_cast<float>(trial), 0.0f);
    ASSERT_LE(record->error, 1);
  }
}

// A number operand reads its longest numeric prefix; an operand starting
// with any other character than a digit, ".", "x", "y" or a reference reads 0.
TEST(ExpressionCompiler, NumberOperandsReadTheirNumericPrefix) {
  struct Case {
    std::string text;
    float value;
  };
  const std::vector<Case> cases = {
      {"12.5", 12.5f},
      {".5+1", 1.5f},
      {"1.2.3", 1.2f},
      {"2e3", 2000.0f},
      {"1e+2", 3.0f},
      {"7abc", 7.0f},
      {".", 0.0f},
      {"abc+1", 1.0f},
      {"0.1", 0.1f},
      {"3.4e38*10", 3.4e38f * 10.0f},
      {"1e39", static_cast<float>(1e39)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto record = std::make_unique<CompiledExpression>();
    EXPECT_EQ(bits(compile_copy(*record, c.text, 0.0f)), bits(c.value));
  }
}

}  // namespace
}  // namespace ondara
