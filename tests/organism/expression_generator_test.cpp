#include "organism/expression_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace ondara {
namespace {

// Builds a table for (digits, variable, parentheses) or fails the test.
ExpressionGenerator make_generator(int posib_n, int posib_x, int posib_p) {
  ExpressionGenerator generator;
  EXPECT_EQ(build_possibility_table(generator.table, posib_n, posib_x, posib_p), 1);
  return generator;
}

bool is_operator(char c) {
  return c == '+' || c == '-' || c == '*' || c == '/';
}
bool is_operand(char c) {
  return c == 'x' || (c >= '1' && c <= '9');
}

// What a generated text must look like: "(" only before an operand, ")" only
// after one, operands and operators alternating, balanced, never deeper than
// 20. Returns an empty string when fine, else what was wrong.
std::string shape_error(const std::string& text) {
  int depth = 0;
  bool want_operand = true;
  for (char c : text) {
    if (c == '(') {
      if (!want_operand) return "'(' after an operand";
      if (++depth > kMaxOpenParentheses) return "more than 20 open";
    } else if (c == ')') {
      if (want_operand) return "')' where an operand belongs";
      if (--depth < 0) return "')' without '('";
    } else if (is_operand(c)) {
      if (!want_operand) return "two operands in a row";
      want_operand = false;
    } else if (is_operator(c)) {
      if (want_operand) return "operator where an operand belongs";
      want_operand = true;
    } else {
      return std::string("unexpected character ") + c;
    }
  }
  if (want_operand) return "ends without an operand";
  if (depth != 0) return "unbalanced";
  return "";
}

int max_depth(const std::string& text) {
  int depth = 0, deepest = 0;
  for (char c : text) {
    if (c == '(') deepest = std::max(deepest, ++depth);
    if (c == ')') --depth;
  }
  return deepest;
}

TEST(PossibilityTable, BuildsVariableDigitsAndParenthesisPairs) {
  ExpressionGenerator generator = make_generator(30, 20, 50);
  const char* e = generator.table.entries;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(e[i], 'x') << i;
  // Digits 1..9 three times (positions 20..46), then 1, 2, 3 (47..49).
  const char digits[] = "123456789123456789123456789123";
  for (int i = 0; i < 30; ++i) EXPECT_EQ(e[20 + i], digits[i]) << i;
  for (int pair = 0; pair < 25; ++pair) {
    EXPECT_EQ(e[50 + 2 * pair], '(') << pair;
    EXPECT_EQ(e[51 + 2 * pair], ')') << pair;
  }
  EXPECT_EQ(e[kPossibilityEntries], '\0');
}

TEST(PossibilityTable, CountsNotAddingUpTo100LeaveTheTableAlone) {
  ExpressionGenerator generator = make_generator(68, 22, 10);
  PossibilityTable before = generator.table;
  const int bad[][3] = {{30, 20, 49}, {30, 20, 51}, {0, 0, 0}, {100, 1, 0}};
  for (const auto& counts : bad) {
    EXPECT_EQ(build_possibility_table(generator.table, counts[0], counts[1], counts[2]), -1);
    EXPECT_EQ(std::memcmp(&before, &generator.table, sizeof before), 0);
  }
}

TEST(PossibilityTable, OddParenthesisCountEndsWithAnOpening) {
  ExpressionGenerator generator = make_generator(0, 97, 3);
  EXPECT_EQ(generator.table.entries[96], 'x');
  EXPECT_EQ(generator.table.entries[97], '(');
  EXPECT_EQ(generator.table.entries[98], ')');
  EXPECT_EQ(generator.table.entries[99], '(');
}

struct GenerateCase {
  int posib_n, posib_x, posib_p, long_expr;
};

// Many seeds for each accepted kind of configuration: parentheses with
// limits up to 7, none with limits up to 37.
TEST(GenerateExpression, TextsAreWellFormedForManySeedsAndConfigurations) {
  const GenerateCase cases[] = {
      {68, 22, 10, 4}, {37, 53, 10, 4}, {90, 10, 0, 10}, {26, 34, 40, 2},
      {34, 46, 20, 3}, {100, 0, 0, 0},  {50, 0, 50, 7},  {10, 10, 80, 7},
      {1, 99, 0, 37},  {60, 40, 0, 1},  {30, 20, 50, 5}, {99, 0, 1, 6},
  };
  for (const GenerateCase& c : cases) {
    ExpressionGenerator generator = make_generator(c.posib_n, c.posib_x, c.posib_p);
    const int k = c.long_expr / 2;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
      RandomSource random;
      random.seed(seed);
      generate_expression(generator, c.long_expr, c.posib_x, c.posib_n, random);
      const std::string text = generator.buffer;
      SCOPED_TRACE("n=" + std::to_string(c.posib_n) + " x=" + std::to_string(c.posib_x) +
                   " p=" + std::to_string(c.posib_p) + " L=" + std::to_string(c.long_expr) +
                   " seed=" + std::to_string(seed) + " text=" + text);
      ASSERT_EQ(shape_error(text), "");
      ASSERT_EQ(text.size() % 2, 1u);
      ASSERT_GE(text.size(), static_cast<size_t>(2 * k + 3));
      ASSERT_LE(text.size(), static_cast<size_t>(2 * k + 43));
      ASSERT_LE(text.size(), 50u);  // fits an instruction's field
      ASSERT_EQ(text.find('0'), std::string::npos);
      if (c.posib_x == 0) {
        ASSERT_EQ(text.find('x'), std::string::npos);
      }
      // Parentheses advance the position too, so they can only cut the
      // operands short of the k + 2 of a text without them.
      int operands = 0;
      for (char ch : text) operands += is_operand(ch) ? 1 : 0;
      if (c.posib_p == 0) {
        ASSERT_EQ(text.size(), static_cast<size_t>(2 * k + 3));
        ASSERT_EQ(operands, k + 2);
      } else {
        ASSERT_LE(operands, k + 2);
      }
    }
  }
}

TEST(GenerateExpression, ExactLengthsWithoutParentheses) {
  ExpressionGenerator generator = make_generator(80, 20, 0);
  const int expected_length[][2] = {{0, 3}, {1, 3}, {2, 5}, {4, 7}, {5, 7}, {37, 39}};
  for (const auto& row : expected_length) {
    RandomSource random;
    random.seed(99);
    generate_expression(generator, row[0], 20, 80, random);
    EXPECT_EQ(std::strlen(generator.buffer), static_cast<size_t>(row[1])) << "L=" << row[0];
  }
}

// With 99 parenthesis entries nearly every operand draw opens one; at 20
// open the draw falls back to the single operand entry "1".
TEST(GenerateExpression, NeverOpensATwentyFirstParenthesis) {
  ExpressionGenerator generator = make_generator(1, 0, 99);
  int reached_twenty = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    RandomSource random;
    random.seed(seed);
    generate_expression(generator, 7, 0, 1, random);
    const std::string text = generator.buffer;
    ASSERT_EQ(shape_error(text), "") << text;
    ASSERT_LE(max_depth(text), kMaxOpenParentheses) << text;
    if (max_depth(text) == kMaxOpenParentheses) ++reached_twenty;
    ASSERT_EQ(text.find_first_not_of("()1+-*/"), std::string::npos) << text;
  }
  EXPECT_GT(reached_twenty, 0);
}

// Limits beyond the accepted ones must still stay inside the buffer.
TEST(GenerateExpression, HugeLimitsStayInsideTheBuffer) {
  const GenerateCase cases[] = {{1, 0, 99, 500}, {30, 20, 50, 84}, {100, 0, 0, 1000}};
  for (const GenerateCase& c : cases) {
    ExpressionGenerator generator = make_generator(c.posib_n, c.posib_x, c.posib_p);
    for (uint32_t seed = 1; seed <= 50; ++seed) {
      RandomSource random;
      random.seed(seed);
      generate_expression(generator, c.long_expr, c.posib_x, c.posib_n, random);
      const size_t length = strnlen(generator.buffer, kGeneratorBufferChars);
      ASSERT_LT(length, static_cast<size_t>(kGeneratorBufferChars));
      ASSERT_EQ(shape_error(generator.buffer), "") << generator.buffer;
    }
  }
}

// Seed 10 with digits 68, variable 22, parentheses 10 and L = 2. The table
// holds "x" at 0..21, digits at 22..89 (position i holds (i - 22) % 9 + 1)
// and "(" at even, ")" at odd positions 90..99; m = 90.
// The stream from seed 10 (state = state * 214013 + 2531011, bits 16..30):
//   71 16899 3272 13694 13697 18296 6722 3012 11726 1899 4374 28541 25923
// Generation:
//   71 % 100 = 71     -> table[71] = (49 % 9) + 1 = "5"  text "5"
//   16899 % 100 = 99  -> ")" but nothing is open: no close
//   3272 % 4 = 0      -> "+", p = 2                      text "5+"
//   2 <= 2: again
//   13694 % 100 = 94  -> "(" opens                       text "5+("
//   13697 % 100 = 97  -> ")" opens too                   text "5+(("
//   18296 % 100 = 96  -> "(" opens                       text "5+((("
//   6722 % 100 = 22   -> table[22] = "1"                 text "5+(((1"
//   3012 % 100 = 12   -> "x": no close
//   11726 % 4 = 2     -> "*", p = 7                      text "5+(((1*"
//   7 > 2: last operand 1899 % 90 = 9 -> table[9] = "x", then 3 closings.
// Mutation of "5+(((1*x)))" (11 characters):
//   4374 % 11 = 7     -> position 7 is "x"
//   28541 % 68 = 49   -> table[22 + 49] = table[71] = "5"
TEST(GenerateExpression, FollowsTheDrawsOfOneSeedByHand) {
  ExpressionGenerator generator = make_generator(68, 22, 10);
  RandomSource random;
  random.seed(10);
  generate_expression(generator, 2, 22, 68, random);
  EXPECT_STREQ(generator.buffer, "5+(((1*x)))");
  mutate_expression_symbol(generator, 22, 68, random);
  EXPECT_STREQ(generator.buffer, "5+(((1*5)))");
  EXPECT_EQ(random.next(), 25923);  // exactly twelve draws were used
}

// Positions at which two texts differ.
int differences(const char* a, const char* b, int* where) {
  int count = 0;
  for (int i = 0; a[i] != '\0'; ++i) {
    if (a[i] != b[i]) {
      *where = i;
      ++count;
    }
  }
  return count;
}

TEST(MutateExpressionSymbol, ChangesOneSymbolKeepingLengthAndBrackets) {
  const GenerateCase cases[] = {{68, 22, 10, 4}, {30, 20, 50, 7}, {90, 10, 0, 10}, {2, 98, 0, 3}};
  for (const GenerateCase& c : cases) {
    ExpressionGenerator generator = make_generator(c.posib_n, c.posib_x, c.posib_p);
    for (uint32_t seed = 1; seed <= 300; ++seed) {
      RandomSource random;
      random.seed(seed);
      generate_expression(generator, c.long_expr, c.posib_x, c.posib_n, random);
      char before[kGeneratorBufferChars];
      std::memcpy(before, generator.buffer, sizeof before);
      mutate_expression_symbol(generator, c.posib_x, c.posib_n, random);
      SCOPED_TRACE(std::string(before) + " -> " + generator.buffer);
      ASSERT_EQ(std::strlen(generator.buffer), std::strlen(before));
      int where = -1;
      const int changed = differences(before, generator.buffer, &where);
      ASSERT_LE(changed, 1);
      if (changed == 0) continue;  // an operator redrawn as itself
      const char old_c = before[where];
      const char new_c = generator.buffer[where];
      ASSERT_NE(old_c, '(');
      ASSERT_NE(old_c, ')');
      if (is_operator(old_c)) {
        ASSERT_TRUE(is_operator(new_c));
      } else if (old_c == 'x') {
        ASSERT_TRUE(new_c >= '1' && new_c <= '9');
      } else {
        ASSERT_TRUE(old_c >= '1' && old_c <= '9');
        ASSERT_TRUE(is_operand(new_c));
      }
    }
  }
}

// Every outcome for "x+3" and "(x)+3": x to a digit, + to any operator (also
// itself), 3 to x or another digit but never 3; parentheses never move.
TEST(MutateExpressionSymbol, OutcomesOnSmallTexts) {
  ExpressionGenerator generator = make_generator(60, 20, 20);
  const char* texts[] = {"x+3", "(x)+3"};
  for (const char* original : texts) {
    const size_t length = std::strlen(original);
    bool x_changed = false, plus_kept = false, plus_changed = false, three_to_x = false,
         three_to_digit = false;
    for (uint32_t seed = 1; seed <= 600; ++seed) {
      std::strcpy(generator.buffer, original);
      RandomSource random;
      random.seed(seed);
      mutate_expression_symbol(generator, 20, 60, random);
      const std::string text = generator.buffer;
      ASSERT_EQ(text.size(), length);
      if (original[0] == '(') {
        ASSERT_EQ(text[0], '(');
        ASSERT_EQ(text[2], ')');
      }
      const char x = text[length == 3 ? 0 : 1];
      const char op = text[length - 2];
      const char three = text[length - 1];
      const int changes = (x != 'x') + (op != '+') + (three != '3');
      ASSERT_LE(changes, 1) << text;
      ASSERT_NE(three, '\0');
      if (x != 'x') {
        ASSERT_TRUE(x >= '1' && x <= '9') << text;
        x_changed = true;
      }
      if (is_operator(op) && op != '+') plus_changed = true;
      ASSERT_TRUE(is_operator(op)) << text;
      if (changes == 0) plus_kept = true;  // "+" redrawn as "+"
      if (three == 'x') three_to_x = true;
      if (three >= '1' && three <= '9' && three != '3') three_to_digit = true;
    }
    EXPECT_TRUE(x_changed && plus_kept && plus_changed && three_to_x && three_to_digit) << original;
  }
}

// With no operator to redraw as itself, every mutation must change the one
// operand: a digit never stays as it was.
TEST(MutateExpressionSymbol, LoneOperandAlwaysChanges) {
  ExpressionGenerator generator = make_generator(68, 22, 10);
  const char* texts[] = {"3", "(9)", "((x))", "1"};
  for (const char* original : texts) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
      std::strcpy(generator.buffer, original);
      RandomSource random;
      random.seed(seed);
      mutate_expression_symbol(generator, 22, 68, random);
      int where = -1;
      ASSERT_EQ(differences(original, generator.buffer, &where), 1) << original << " " << seed;
      ASSERT_TRUE(is_operand(generator.buffer[where]));
    }
  }
}

TEST(MutateExpressionSymbol, UpperCaseVariableBecomesADigit) {
  ExpressionGenerator generator = make_generator(60, 40, 0);
  std::strcpy(generator.buffer, "X");
  RandomSource random;
  mutate_expression_symbol(generator, 40, 60, random);
  EXPECT_GE(generator.buffer[0], '1');
  EXPECT_LE(generator.buffer[0], '9');
}

// Texts and tables on which a draw could never succeed leave the text as it
// was; the first two rows draw nothing at all.
TEST(MutateExpressionSymbol, HopelessCasesLeaveTheText) {
  struct Case {
    const char* text;
    int posib_n, posib_x, posib_p;
    bool draws;
  };
  const Case cases[] = {
      {"", 60, 40, 0, false},
      {"(())", 60, 40, 0, false},
      {"1", 1, 0, 99, true},   // the only operand entry is "1"
      {"x", 0, 100, 0, true},  // no digit entries
  };
  for (const Case& c : cases) {
    ExpressionGenerator generator = make_generator(c.posib_n, c.posib_x, c.posib_p);
    std::strcpy(generator.buffer, c.text);
    RandomSource random;
    random.seed(5);
    mutate_expression_symbol(generator, c.posib_x, c.posib_n, random);
    EXPECT_STREQ(generator.buffer, c.text);
    RandomSource untouched;
    untouched.seed(5);
    EXPECT_EQ(random.state() != untouched.state(), c.draws) << c.text;
  }
}

}  // namespace
}  // namespace ondara
