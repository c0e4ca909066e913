#include "organism/organism.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "expression/expression_evaluator.h"

namespace ondara {
namespace {

// Marks a compiled record so that a later compile is visible.
void mark(CompiledExpression& record) {
  std::strcpy(record.texts[0], "untouched");
}

TEST(CompileAll, CountZeroCompilesNothing) {
  auto organism = std::make_unique<Organism>();
  std::strcpy(organism->instructions[1].expression, "X + 1");
  mark(organism->compiled[1]);
  organism->count = 0;
  compile_all(*organism);
  EXPECT_STREQ(organism->compiled[1].texts[0], "untouched");
  EXPECT_STREQ(organism->instructions[1].expression, "X + 1");
}

// Instructions 1 and 2 in use, 3 stale above the count: the first two are
// normalised in place and compiled, the third keeps text and record.
TEST(CompileAll, CompilesOneToCountAndNormalisesInPlace) {
  auto organism = std::make_unique<Organism>();
  std::strcpy(organism->instructions[1].expression, "X * 2");
  std::strcpy(organism->instructions[2].expression, "(x+\t1)*3");
  std::strcpy(organism->instructions[3].expression, "X + 1");
  for (int j = 1; j <= 3; ++j) mark(organism->compiled[j]);
  organism->count = 2;
  compile_all(*organism);

  EXPECT_STREQ(organism->instructions[1].expression, "x*2");
  EXPECT_STREQ(organism->instructions[2].expression, "(x+1)*3");
  EXPECT_STREQ(organism->compiled[1].texts[0], "x*2");
  EXPECT_EQ(organism->compiled[1].error, 0);
  EXPECT_EQ(evaluate_expression(organism->compiled[1], 4.0f, 0.0f), 8.0f);
  EXPECT_EQ(evaluate_expression(organism->compiled[2], 1.0f, 0.0f), 6.0f);

  EXPECT_STREQ(organism->instructions[3].expression, "X + 1");
  EXPECT_STREQ(organism->compiled[3].texts[0], "untouched");
}

// Changing one text recompiles it on the next call; the full count of 66
// reaches the last slot.
TEST(CompileAll, RecompilesAfterAChangeUpToTheLastSlot) {
  auto organism = std::make_unique<Organism>();
  for (int j = 1; j <= 66; ++j) std::strcpy(organism->instructions[j].expression, "x+1");
  organism->count = 66;
  compile_all(*organism);
  EXPECT_EQ(evaluate_expression(organism->compiled[66], 2.0f, 0.0f), 3.0f);
  std::strcpy(organism->instructions[66].expression, "x*x*x");
  compile_all(*organism);
  EXPECT_EQ(evaluate_expression(organism->compiled[66], 2.0f, 0.0f), 8.0f);
  EXPECT_EQ(evaluate_expression(organism->compiled[1], 2.0f, 0.0f), 3.0f);
}

// A slot whose text is unchanged keeps its record (the mark survives); a
// changed text compiles again; a text that normalises to the one compiled
// last is normalised in place and keeps its record, which a compile of the
// normalised text would rebuild identically.
TEST(CompileAll, SkipsOnlySlotsWhoseTextIsUnchanged) {
  auto organism = std::make_unique<Organism>();
  std::strcpy(organism->instructions[1].expression, "x+1");
  std::strcpy(organism->instructions[2].expression, "x*3");
  organism->count = 2;
  compile_all(*organism);
  mark(organism->compiled[1]);
  mark(organism->compiled[2]);

  std::strcpy(organism->instructions[2].expression, "x*4");
  compile_all(*organism);
  EXPECT_STREQ(organism->compiled[1].texts[0], "untouched");
  EXPECT_STREQ(organism->compiled[2].texts[0], "x*4");
  EXPECT_EQ(evaluate_expression(organism->compiled[2], 2.0f, 0.0f), 8.0f);

  std::strcpy(organism->instructions[2].expression, "X * 5");
  compile_all(*organism);
  EXPECT_STREQ(organism->instructions[2].expression, "x*5");
  EXPECT_EQ(evaluate_expression(organism->compiled[2], 2.0f, 0.0f), 10.0f);

  mark(organism->compiled[2]);
  std::strcpy(organism->instructions[2].expression, "X * 5");
  compile_all(*organism);
  EXPECT_STREQ(organism->instructions[2].expression, "x*5");
  EXPECT_STREQ(organism->compiled[2].texts[0], "untouched");
}

// normalise_texts leaves instructions 1 to count as compile all leaves
// them, cut at the field and normalised, and touches no compiled record.
TEST(NormaliseTexts, PreparesTextsLikeCompileAll) {
  auto with_compile = std::make_unique<Organism>();
  std::strcpy(with_compile->instructions[1].expression, "X *\t2");
  std::memset(with_compile->instructions[2].expression, 'x', kExpressionChars);
  std::strcpy(with_compile->instructions[3].expression, "X + 1");
  with_compile->count = 2;
  auto without = std::make_unique<Organism>(*with_compile);
  mark(without->compiled[1]);
  compile_all(*with_compile);
  normalise_texts(*without);
  for (int j = 1; j <= 3; ++j) {
    EXPECT_STREQ(without->instructions[j].expression, with_compile->instructions[j].expression);
  }
  EXPECT_STREQ(without->instructions[1].expression, "x*2");
  EXPECT_EQ(std::strlen(without->instructions[2].expression), 50u);
  EXPECT_STREQ(without->instructions[3].expression, "X + 1");
  EXPECT_STREQ(without->compiled[1].texts[0], "untouched");
}

}  // namespace
}  // namespace ondara
