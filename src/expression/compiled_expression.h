// The compiled form of one arithmetic expression in x and y: sub-expression
// texts, operand and operator tables, and the results of the latest
// evaluation, plus a compact form that evaluation walks without parsing.
#pragma once

#include <cstdint>

#include "expression/exact_arithmetic.h"

namespace ondara {

constexpr int kTextSlots = 30;       // sub-expression text slots
constexpr int kTextChars = 50;       // characters per slot, terminator included
constexpr int kTableRows = 27;       // rows of the operand and operator tables
constexpr int kOperandsPerRow = 20;  // operands per sub-expression
constexpr int kOperandChars = 10;    // characters per operand, terminator included
constexpr int kMarksPerRow = 27;     // marks per operator row
constexpr int kMaxStrippedLength = 126;
constexpr char kEndMark = 'F';

// Whether a text kept to the language and the limits of the tables. Anything
// but ok means the record holds a safe but meaningless truncation.
enum class CompileStatus : uint8_t {
  ok = 0,
  too_long,                // more than 126 characters after stripping
  too_many_groups,         // more than 26 parenthesised groups
  subexpression_too_long,  // a stored sub-expression above 49 characters
  too_many_operands,       // more than 20 operands or 19 operators in one sub-expression
  number_too_long,         // a number of more than 9 characters
  unbalanced,              // a "(" without ")" or a ")" without "("
};

// The compact form. Every operand of every sub-expression reads one slot of
// a small pool of single-precision values: x, y, the constant 0, the results
// of the groups and the numbers of the text, converted once by compile.
constexpr int kSlotX = 0;
constexpr int kSlotY = 1;
constexpr int kSlotZero = 2;                   // also the value of an operand without meaning
constexpr int kSlotFirstGroup = 3;             // result of sub-expression j < last index
constexpr int kValueSlots = 128;               // 3 + 26 group results + at most 63 numbers fit
constexpr int kSlotDiscard = kValueSlots - 1;  // receives the main expression's value
constexpr int kCompactOperands = 160;          // all rows together: at most 126 marks + 27

// How an operand joins the value being built. For the first operand of a row
// the entry instead says how the row's last term enters the sum.
enum class Join : uint8_t {
  divide,               // the running quotient is divided by the operand
  multiply,             // the running quotient joins the term's product
  add_then_begin,       // the finished term is added; the operand starts a term
  subtract_then_begin,  // the finished term is subtracted; the operand starts a term
  drop_then_begin,      // the finished term (behind a "^") adds nothing
};

// Straight-line shapes: a row of one to four operands whose marks are all
// "+", "-", "*" or "/" is evaluated by code written out for its marks; every
// other row walks its joins.
constexpr uint8_t kShapeGeneric = 0;
constexpr int kShapeCount = 1 + 1 + 4 + 16 + 64;

// A longer row, or one with "^", is a sequence of terms, each a product of
// quotients entering the sum with its sign. A term of one to four operands
// has a straight-line kind: 3 signs (add, subtract, drop) times 15 patterns
// of "*" and "/"; a longer term is walked by its joins.
constexpr int kTermPatterns = 15;
constexpr uint8_t kTermLong = 3 * kTermPatterns;  // plus the sign: 45, 46, 47

struct CompactTerm {
  uint8_t kind;   // straight-line kind, or kTermLong + sign
  uint8_t first;  // index of the term's first operand in slots and joins
  uint8_t count;  // operands of the term
};

// One sub-expression of the compact form.
struct CompactRow {
  uint8_t shape;        // kShapeGeneric or a straight-line shape
  uint8_t first;        // index of the row's first operand in slots and joins
  uint8_t count;        // operands, 1 to 20 (missing ones read the constant 0)
  uint8_t result_slot;  // pool slot that also receives the row's value
  uint8_t first_term;   // generic rows: index of the first term in terms
  uint8_t term_count;
};

struct CompactForm {
  uint8_t row_count = 0;  // last index + 1; 0 before the first compile
  // Entries in use, as compile leaves them: slots and joins, terms, and
  // values (x, y, 0, the group results and the numbers; the discard slot is
  // only ever written). Evaluation reads nothing beyond them.
  uint8_t operand_count = 0;
  uint8_t term_count = 0;
  uint8_t value_count = 0;
  CompactRow rows[kTableRows] = {};
  uint8_t slots[kCompactOperands] = {};  // pool slot of every operand, row after row
  Join joins[kCompactOperands] = {};
  CompactTerm terms[kCompactOperands] = {};  // terms of the generic rows, row after row
  float values[kValueSlots] = {};            // the pool
};

// Copies the entries of `from` in use into `to`, which then evaluates
// exactly as `from` does; what lies beyond them in `to` is left as it was.
// (The counts are clamped to the tables, which the limits of compile make
// needless.)
inline void copy_compact_form(CompactForm& to, const CompactForm& from) {
  const int rows = from.row_count < kTableRows ? from.row_count : kTableRows;
  const int operands =
      from.operand_count < kCompactOperands ? from.operand_count : kCompactOperands;
  const int terms = from.term_count < kCompactOperands ? from.term_count : kCompactOperands;
  const int values = from.value_count < kValueSlots ? from.value_count : kValueSlots;
  to.row_count = from.row_count;
  to.operand_count = from.operand_count;
  to.term_count = from.term_count;
  to.value_count = from.value_count;
  for (int j = 0; j < rows; ++j) to.rows[j] = from.rows[j];
  for (int i = 0; i < operands; ++i) {
    to.slots[i] = from.slots[i];
    to.joins[i] = from.joins[i];
  }
  for (int i = 0; i < terms; ++i) to.terms[i] = from.terms[i];
  for (int i = 0; i < values; ++i) to.values[i] = from.values[i];
}

struct CompiledExpression {
  uint8_t error = 0;                        // 1 after a division by zero
  char texts[kTextSlots][kTextChars] = {};  // sub-expression texts
  int8_t last_index = 0;                    // number of the main expression
  char operands[kTableRows][kOperandsPerRow][kOperandChars] = {};
  char operators[kTableRows][kMarksPerRow] = {};  // marks, closed by 'F'
  float results[kTextSlots] = {};                 // values of the latest evaluation

  CompileStatus status = CompileStatus::ok;
  CompactForm compact;  // what evaluation walks
};

}  // namespace ondara
