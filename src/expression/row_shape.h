// How the compact form describes one sub-expression: the joins that turn its
// marks into operator precedence, and the numbering of the straight-line
// shapes shared by the compiler (which picks a row's shape) and the evaluator
// (which has one straight-line routine per shape).
#pragma once

#include <cstdint>

#include "expression/compiled_expression.h"

namespace ondara {

constexpr int kMaxShapeOperands = 4;

// First shape number of the rows with 1, 2, 3 and 4 operands (index = count).
constexpr int kShapeBase[kMaxShapeOperands + 1] = {0, 1, 2, 6, 22};

// Digit of a mark in a shape number, 0 to 3 for "+", "-", "*", "/"; -1 for
// any other mark ("^"), which only the generic walk handles.
constexpr int shape_digit(char mark) {
  switch (mark) {
    case '+':
      return 0;
    case '-':
      return 1;
    case '*':
      return 2;
    case '/':
      return 3;
    default:
      return -1;
  }
}

// Shape number of a row of count operands with the marks marks[0..count-2];
// kShapeGeneric for more than four operands or a mark without a digit.
constexpr uint8_t shape_of(const char* marks, int count) {
  if (count < 1 || count > kMaxShapeOperands) return kShapeGeneric;
  int number = 0;
  int weight = 1;
  for (int i = 0; i + 1 < count; ++i) {
    const int digit = shape_digit(marks[i]);
    if (digit < 0) return kShapeGeneric;
    number += digit * weight;
    weight *= 4;
  }
  return static_cast<uint8_t>(kShapeBase[count] + number);
}

// The operand count and marks of a straight-line shape (shape >= 1).
struct ShapeMarks {
  int count = 1;
  char marks[kMaxShapeOperands - 1] = {};
};

constexpr ShapeMarks marks_of_shape(int shape) {
  ShapeMarks result;
  int count = kMaxShapeOperands;
  while (count > 1 && shape < kShapeBase[count]) --count;
  result.count = count;
  int number = shape - kShapeBase[count];
  constexpr char kByDigit[4] = {'+', '-', '*', '/'};
  for (int i = 0; i + 1 < count; ++i) {
    result.marks[i] = kByDigit[number % 4];
    number /= 4;
  }
  return result;
}

// Joins of a row from its marks: joins[i] for i >= 1 tells how operand i
// joins (mark i-1); joins[0] how the last term enters the sum. A term is
// added when it begins the row or follows "+", subtracted after "-", and
// dropped after any other additive-level mark ("^"): the sum walk gives the
// value behind such a mark no operation.
constexpr void joins_of(const char* marks, int count, Join* joins) {
  char sign = '+';  // mark in front of the term being built
  auto close = [&sign]() {
    return sign == '+' ? Join::add_then_begin
                       : (sign == '-' ? Join::subtract_then_begin : Join::drop_then_begin);
  };
  for (int i = 1; i < count; ++i) {
    const char mark = marks[i - 1];
    if (mark == '/') {
      joins[i] = Join::divide;
    } else if (mark == '*') {
      joins[i] = Join::multiply;
    } else {
      joins[i] = close();
      sign = mark;
    }
  }
  joins[0] = close();
}

// Term kinds. The sign of a term: 0 added, 1 subtracted, 2 dropped.
constexpr int term_sign(Join close) {
  return close == Join::add_then_begin ? 0 : (close == Join::subtract_then_begin ? 1 : 2);
}

// First pattern number of the terms with 1, 2, 3 and 4 operands (index = count).
constexpr int kTermBase[kMaxShapeOperands + 1] = {0, 0, 1, 3, 7};

// Kind of a term of count operands with the marks marks[0..count-2], all
// "*" or "/", entering the sum with sign.
constexpr uint8_t term_kind(const char* marks, int count, int sign) {
  if (count > kMaxShapeOperands) return static_cast<uint8_t>(kTermLong + sign);
  int number = 0;
  for (int i = 0; i + 1 < count; ++i) number |= (marks[i] == '/' ? 1 : 0) << i;
  return static_cast<uint8_t>(sign * kTermPatterns + kTermBase[count] + number);
}

// The operand count, sign and marks of a straight-line term kind.
struct TermMarks {
  int count = 1;
  int sign = 0;
  char marks[kMaxShapeOperands - 1] = {};
};

constexpr TermMarks marks_of_term(int kind) {
  TermMarks result;
  result.sign = kind / kTermPatterns;
  const int pattern = kind % kTermPatterns;
  int count = kMaxShapeOperands;
  while (count > 1 && pattern < kTermBase[count]) --count;
  result.count = count;
  const int number = pattern - kTermBase[count];
  for (int i = 0; i + 1 < count; ++i) result.marks[i] = (number >> i) & 1 ? '/' : '*';
  return result;
}

}  // namespace ondara
