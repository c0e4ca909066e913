/*
 * Checks the syntax checker from several sides: a table of accepted and rejected texts, the cap on
 * listed problems, null input, generated texts and the wording of the messages. The table looks
 * only at the first problem reported, while the capacity test also looks at later entries and at
 * the two counters. The generator test ties the checker to the compiler by passing one buffer
 * first to the check and then to compile.
 */
#include "expression/expression_syntax.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "expression/compiled_expression.h"
#include "expression/expression_compiler.h"
#include "organism/expression_generator.h"
#include "random/random_source.h"

namespace ondara {
namespace {

struct SyntaxCase {
  std::string text;
  SyntaxError kind;  // of the first problem; none: the text is accepted
  int position;      // 1-based in the normalised text; 0 when accepted
};

// Accepted texts of the language and one text for each way out of it. The
// positions count normalised characters: blanks, control codes and bytes
// above 127 are skipped, as compile skips them.
TEST(ExpressionSyntax, AcceptsTheLanguageAndNamesTheFirstProblem) {
  // Skipped characters join their neighbours: " 1 0 0 -\tx\r" reads as "100-x" and passes, while
  // "x y" reads as "xy" and lacks an operator at 2. A problem found at the end of the text lies
  // one past its last character, so "x+" gives 3 and empty text gives 1. An unclosed parenthesis
  // is placed at the opening one, the outer of the two in "((x)", and a bad number at its first
  // character.
  const std::vector<SyntaxCase> cases = {
      {"x", SyntaxError::none, 0},
      {"y+x", SyntaxError::none, 0},
      {"12.5*x", SyntaxError::none, 0},
      {".5+5.", SyntaxError::none, 0},
      {"-x+4", SyntaxError::none, 0},
      {"x*(-3)", SyntaxError::none, 0},
      {"-(x+1)", SyntaxError::none, 0},
      {"((x+1)*(x-1))/2", SyntaxError::none, 0},
      {"X * 2", SyntaxError::none, 0},
      {" 1 0 0 -\tx\r", SyntaxError::none, 0},
      {"x\xE9+1", SyntaxError::none, 0},  // a byte above 127 is dropped like a blank
      {"", SyntaxError::empty_text, 1},
      {"  \t", SyntaxError::empty_text, 1},
      {"x^2", SyntaxError::caret, 2},
      {"2*z", SyntaxError::letter, 3},
      {"1e5", SyntaxError::letter, 2},
      {"sin(x)", SyntaxError::letter, 1},
      {"@A+1", SyntaxError::reserved, 1},
      {"x<2", SyntaxError::foreign_character, 2},
      {"x;y", SyntaxError::foreign_character, 2},
      {"x\x1F", SyntaxError::foreign_character, 2},  // code 31 survives normalisation
      {"+x", SyntaxError::leading_operator, 1},
      {"*x", SyntaxError::leading_operator, 1},
      {"x*(/2)", SyntaxError::leading_operator, 4},
      {"x+*2", SyntaxError::consecutive_operators, 3},
      {"x*-3", SyntaxError::consecutive_operators, 3},
      {"--x", SyntaxError::consecutive_operators, 2},
      {"x+", SyntaxError::missing_operand, 3},
      {"-", SyntaxError::missing_operand, 2},
      {"(x-)", SyntaxError::missing_operand, 4},
      {"(-)", SyntaxError::missing_operand, 3},
      {"x+(", SyntaxError::missing_operand, 4},
      {"()", SyntaxError::empty_group, 2},
      {"x*()", SyntaxError::empty_group, 4},
      {"(x+1", SyntaxError::unclosed_parenthesis, 1},
      {"((x)", SyntaxError::unclosed_parenthesis, 1},
      {"(x)+(1", SyntaxError::unclosed_parenthesis, 5},
      {"x)", SyntaxError::unopened_parenthesis, 2},
      {"(x))+(1", SyntaxError::unopened_parenthesis, 4},
      {")x(", SyntaxError::unopened_parenthesis, 1},
      {"2x", SyntaxError::missing_operator, 2},
      {"x y", SyntaxError::missing_operator, 2},
      {"2(x)", SyntaxError::missing_operator, 2},
      {"(x)2", SyntaxError::missing_operator, 4},
      {"(x)(1)", SyntaxError::missing_operator, 4},
      {"1.2.3", SyntaxError::bad_number, 1},
      {"x+.", SyntaxError::bad_number, 3},
  };
  for (const SyntaxCase& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    const SyntaxCheck check = check_expression_syntax(c.text.c_str());
    // Accepted texts stop here, since with a count of 0 there is no first problem to compare.
    if (c.kind == SyntaxError::none) {
      EXPECT_TRUE(check.ok());
      EXPECT_EQ(check.count, 0);
      continue;
    }
    ASSERT_FALSE(check.ok());
    // Fatal on purpose: the lines below read problems[0], which needs at least one entry.
    ASSERT_GE(check.count, 1);
    EXPECT_EQ(check.problems[0].kind, c.kind);
    EXPECT_EQ(check.problems[0].position, c.position);
  }
}

// Characters outside the language are all listed, and they alone: the
// structural pass would only repeat them as missing operators.
TEST(ExpressionSyntax, ListsEveryForeignCharacterUpToTheCapacity) {
  const SyntaxCheck two = check_expression_syntax("x^2+z");
  ASSERT_EQ(two.total, 2);
  ASSERT_EQ(two.count, 2);
  EXPECT_EQ(two.problems[0].kind, SyntaxError::caret);
  EXPECT_EQ(two.problems[0].character, '^');
  EXPECT_EQ(two.problems[1].kind, SyntaxError::letter);
  EXPECT_EQ(two.problems[1].position, 5);
  EXPECT_EQ(two.problems[1].character, 'z');

  // Three more bad characters than the list can hold: total goes on counting them, while count
  // stops at the capacity. Entry i belongs to position i + 1, so the last stored entry has the
  // capacity itself as its position.
  const std::string many(kMaxSyntaxProblems + 3, '#');
  const SyntaxCheck full = check_expression_syntax(many.c_str());
  EXPECT_EQ(full.total, kMaxSyntaxProblems + 3);
  EXPECT_EQ(full.count, kMaxSyntaxProblems);
  EXPECT_EQ(full.problems[kMaxSyntaxProblems - 1].position, kMaxSyntaxProblems);
}

TEST(ExpressionSyntax, NullTextIsEmptyAndTheTextIsNotChanged) {
  EXPECT_EQ(check_expression_syntax(nullptr).problems[0].kind, SyntaxError::empty_text);
  // A writable array whose capital and blanks normalisation would alter, so that a check working
  // in place would show up in the comparison.
  char text[] = "X * 2";
  EXPECT_TRUE(check_expression_syntax(text).ok());
  EXPECT_STREQ(text, "X * 2");
}

// Every text the generator makes is in the language, and a text the check
// accepts never leaves compile with unbalanced parentheses.
TEST(ExpressionSyntax, GeneratedExpressionsAreAccepted) {
  RandomSource random;
  // The fixed seed repeats the same texts on every run, so a failure can be reproduced.
  random.seed(20240611u);
  auto generator = std::make_unique<ExpressionGenerator>();
  auto record = std::make_unique<CompiledExpression>();
  ASSERT_EQ(build_possibility_table(generator->table, 40, 30, 30), 1);
  for (int i = 0; i < 2000; ++i) {
    generate_expression(*generator, i % 8, 30, 40, random);
    // The trace takes its copy of the text now, because compile rewrites the buffer in place. For
    // the same reason the syntax check has to come before compile.
    SCOPED_TRACE(generator->buffer);
    ASSERT_TRUE(check_expression_syntax(generator->buffer).ok());
    compile_expression(*record, generator->buffer, 0.0f, 0.0f);
    EXPECT_EQ(record->status, CompileStatus::ok);
  }
}

TEST(ExpressionSyntax, EveryKindHasASpanishDescription) {
  // Relies on the kinds having consecutive values from empty_text to bad_number; a kind added
  // outside that range would not be visited.
  for (int k = static_cast<int>(SyntaxError::empty_text);
       k <= static_cast<int>(SyntaxError::bad_number); ++k) {
    const std::string text = syntax_error_text(static_cast<SyntaxError>(k));
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, "problema desconocido") << k;
  }
  // The accented letters are single bytes. The literal is split before its last "a" because a hex
  // escape takes in every hex digit that follows, and "\xEDa" would be read as one escape.
  EXPECT_EQ(std::string(syntax_error_text(SyntaxError::empty_text)),
            "la expresi\xF3n est\xE1 vac\xED"
            "a");
}

}  // namespace
}  // namespace ondara
