// The compiled form of one arithmetic expression in x and y: sub-expression
// texts, operand and operator tables, and the results of the latest
// evaluation, plus a compact form that evaluation walks without parsing.
#pragma once

#include <cstdint>

namespace ondara {

constexpr int kTextSlots = 30;         // sub-expression text slots
constexpr int kTextChars = 50;         // characters per slot, terminator included
constexpr int kTableRows = 27;         // rows of the operand and operator tables
constexpr int kOperandsPerRow = 20;    // operands per sub-expression
constexpr int kOperandChars = 10;      // characters per operand, terminator included
constexpr int kMarksPerRow = 27;       // marks per operator row
constexpr int kMaxStrippedLength = 126;
constexpr char kEndMark = 'F';

// Whether a text kept to the language and the limits of the tables. Anything
// but ok means the record holds a safe but meaningless truncation.
enum class CompileStatus : uint8_t {
  ok = 0,
  too_long,              // more than 126 characters after stripping
  too_many_groups,       // more than 26 parenthesised groups
  subexpression_too_long,  // a stored sub-expression above 49 characters
  too_many_operands,     // more than 20 operands in one sub-expression
  number_too_long,       // a number of more than 9 characters
  unbalanced,            // a "(" without ")" or a ")" without "("
};

// One operand of the compact form.
enum class OperandKind : uint8_t { constant, x, y, reference };

struct CompactOperand {
  OperandKind kind;
  uint8_t reference;  // sub-expression number, for kind reference
  float value;        // the converted number, for kind constant
};

// One sub-expression of the compact form: operand_count operands and
// operand_count - 1 marks between them (the end mark is implied).
struct CompactRow {
  uint8_t operand_count;
  char marks[kOperandsPerRow];
  CompactOperand operands[kOperandsPerRow];
};

struct CompiledExpression {
  uint8_t error = 0;                               // 1 after a division by zero
  char texts[kTextSlots][kTextChars] = {};         // sub-expression texts
  int8_t last_index = 0;                           // number of the main expression
  char operands[kTableRows][kOperandsPerRow][kOperandChars] = {};
  char operators[kTableRows][kMarksPerRow] = {};   // marks, closed by 'F'
  float results[kTextSlots] = {};                  // values of the latest evaluation

  CompileStatus status = CompileStatus::ok;
  CompactRow rows[kTableRows] = {};                // compact form, rows 0 to last_index
};

}  // namespace ondara
