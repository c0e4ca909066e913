// Random expressions in x: the PossibilityTable that turns the configured
// percentages into odds of drawing x, a digit or a parenthesis, and the
// buffer in which an expression is generated or mutated.
#pragma once

#include "random/random_source.h"

namespace ondara {

constexpr int kPossibilityEntries = 100;
constexpr int kMaxOpenParentheses = 20;
// Longest text generate can write for any iLongExpr up to 37 (2k + 43 with
// k = 18, and the terminator), so no accepted configuration can overflow it.
constexpr int kGeneratorBufferChars = 128;

struct PossibilityTable {
  char entries[kPossibilityEntries + 1] = {};
};

struct ExpressionGenerator {
  char buffer[kGeneratorBufferChars] = {};
  PossibilityTable table;
};

// Fills the table with posib_x "x", then posib_n digits 1..9 in turn, then
// "(" and ")" alternately. Returns 1, or -1 (table untouched) when the three
// counts do not add up to 100.
int build_possibility_table(PossibilityTable& table, int posib_n, int posib_x, int posib_p);

// Writes a new random expression of length parameter long_expr into the buffer.
void generate_expression(ExpressionGenerator& generator, int long_expr, int posib_x, int posib_n,
                         RandomSource& random);

// Changes one symbol (never a parenthesis) of the expression in the buffer.
void mutate_expression_symbol(ExpressionGenerator& generator, int posib_x, int posib_n,
                              RandomSource& random);

}  // namespace ondara
