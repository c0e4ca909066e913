// Whether an expression text belongs to the expression language: numerals,
// x and y, the four operators between operands, balanced parentheses, and a
// "-" at the start of the text or of a group. The text is read as compile
// normalises it (upper case read as lower case; codes 0 to 30, the space and
// codes 128 to 255 ignored), so positions count the normalised characters.
// The limits of the tables (operands per sub-expression, groups, lengths) are
// not judged here: compile reports them in CompiledExpression::status.
#pragma once

#include <cstdint>

namespace ondara {

enum class SyntaxError : uint8_t {
  none = 0,
  empty_text,             // nothing left after normalising
  caret,                  // "^", which has no operation
  letter,                 // a letter other than x and y
  reserved,               // "@", kept for the references compile writes
  foreign_character,      // any other character outside the language
  leading_operator,       // "+", "*" or "/" at the start of the text or of a group
  consecutive_operators,  // an operator where an operand must stand
  missing_operand,        // an operator right before ")" or at the end of the text
  empty_group,            // "()"
  unclosed_parenthesis,   // a "(" that no ")" closes
  unopened_parenthesis,   // a ")" that no "(" opened
  missing_operator,       // two operands, an operand and "(", or ")" and an operand, side by side
  bad_number,             // a numeral with two decimal points, or a "." alone
};

constexpr int kMaxSyntaxProblems = 8;

struct SyntaxProblem {
  SyntaxError kind = SyntaxError::none;
  int position = 0;    // 1-based, in the normalised text
  char character = 0;  // the character at that position ('\0' at the end of the text)
};

// The problems of one text: every character outside the language (the first
// kMaxSyntaxProblems are kept, total counts them all); when there is none, the
// first structural problem, since later ones would mostly repeat its cause.
struct SyntaxCheck {
  int total = 0;
  int count = 0;
  SyntaxProblem problems[kMaxSyntaxProblems];

  bool ok() const { return total == 0; }
};

// Checks text (zero-terminated; null counts as empty) without changing it.
SyntaxCheck check_expression_syntax(const char* text);

// A short Spanish description of kind, in Windows-1252, without final stop;
// a message id of the catalogs, to be shown through translate().
const char* syntax_error_text(SyntaxError kind);

}  // namespace ondara
