// Evaluation of the compact form. A sub-expression is computed in one pass
// over its operands that gives exactly the values of evaluating it in three
// separate passes over its operands and operators: all quotients first (left to right, each rounded
// to single precision), then the products of the quotients (left to right, each rounded), then the
// sum in double precision. One pass can do this because a divisor is always an operand as written
// and a factor is always a finished chain of quotients.
#pragma once

#include <cmath>
#include <cstdint>

#include "expression/compiled_expression.h"
#include "expression/exact_arithmetic.h"
#include "expression/row_shape.h"

namespace ondara::compact_evaluation {

// The sub-expression being built: sum of the finished terms (double), product
// of the finished quotients of the current term and the quotient in progress
// (both single precision). The sum starts at -0.0, the exact identity of
// addition, so the first term enters it unchanged, a negative zero included;
// the product starts at 1, which multiplies every value, NaN and -0 included,
// to itself.
struct Accumulator {
  double sum = -0.0;
  float product = 1.0f;
  float quotient = 0.0f;

  // Closes the term in progress as join says (add, subtract or drop).
  [[gnu::always_inline]] inline void close(Join join) {
    if (join == Join::add_then_begin) {
      sum += static_cast<double>(product * quotient);  // the last product, rounded to float
    } else if (join == Join::subtract_then_begin) {
      sum -= static_cast<double>(product * quotient);
    }
    product = 1.0f;
  }

  // Lets value join as join says. A divisor of +0, -0 or NaN makes bad true
  // (!(|v| > 0) holds exactly for those); an infinite or denormal divisor is
  // an ordinary one. The quotient is still formed, and thrown away by the
  // caller. Quotients and products beyond the float range become infinite:
  // no check here, the interpreter bounds every value to +-9999999.
  [[gnu::always_inline]] inline void take(Join join, float value, bool& bad) {
    switch (join) {
      case Join::divide:
        bad |= !(std::fabs(value) > 0.0f);
        quotient = quotient / value;  // rounded to float as formed
        return;
      case Join::multiply:
        product = product * quotient;  // rounded to float as formed
        quotient = value;
        return;
      default:
        close(join);
        quotient = value;
        return;
    }
  }

  // The row's value: the last term closed, the sum rounded to float.
  [[gnu::always_inline]] inline float finish(Join last) {
    close(last);
    return static_cast<float>(sum);
  }
};

// Operand 0 of a straight-line run, then operands 1 to kCount - 1 joined as
// the joins known at compile time say; unrolled, with no branch on a join.
template <int kCount, Join kJoin1, Join kJoin2, Join kJoin3>
[[gnu::always_inline]] inline Accumulator straight_line(const float* values, const uint8_t* slots,
                                                        bool& bad) {
  Accumulator accumulator;
  accumulator.quotient = values[slots[0]];
  if constexpr (kCount > 1) accumulator.take(kJoin1, values[slots[1]], bad);
  if constexpr (kCount > 2) accumulator.take(kJoin2, values[slots[2]], bad);
  if constexpr (kCount > 3) accumulator.take(kJoin3, values[slots[3]], bad);
  return accumulator;
}

// Value of a term of count operands, walked by its joins (all divide or
// multiply behind the first operand).
inline float long_term(const float* values, const uint8_t* slots, const Join* joins, int count,
                       bool& bad) {
  Accumulator accumulator;
  accumulator.quotient = values[slots[0]];
  for (int i = 1; i < count; ++i) accumulator.take(joins[i], values[slots[i]], bad);
  return accumulator.product * accumulator.quotient;  // the last product, rounded to float
}

// The marks of a straight-line term kind as joins, worked out at compile time.
struct TermJoins {
  TermMarks marks;
  Join at[kMaxShapeOperands];
};

// Joins of the operands of a term kind: divide behind "/", multiply behind "*".
constexpr TermJoins joins_of_term(int kind) {
  TermJoins result{marks_of_term(kind), {}};
  for (int i = 1; i < result.marks.count; ++i) {
    result.at[i] = result.marks.marks[i - 1] == '/' ? Join::divide : Join::multiply;
  }
  return result;
}

// Adds a term of one kind to sum (or subtracts it, or only checks its
// divisors), its quotients and products in straight-line code.
template <int kKind>
[[gnu::always_inline]] inline double add_term(double sum, const float* values, const uint8_t* slots,
                                              bool& bad) {
  constexpr TermJoins kJoins = joins_of_term(kKind);
  constexpr int kCount = kJoins.marks.count;
  Accumulator accumulator =
      straight_line<kCount, kJoins.at[1], kJoins.at[2], kJoins.at[3]>(values, slots, bad);
  const float term = accumulator.product * accumulator.quotient;  // rounded to float
  if constexpr (kJoins.marks.sign == 0) return sum + static_cast<double>(term);
  if constexpr (kJoins.marks.sign == 1) return sum - static_cast<double>(term);
  return sum;
}

// Any row: the sum of its terms in double precision, from -0.0 (see
// Accumulator), rounded to float.
inline float generic_row(const CompactForm& compact, const CompactRow& row, bool& bad) {
  const float* values = compact.values;
  double sum = -0.0;
  const CompactTerm* term = compact.terms + row.first_term;
  const CompactTerm* const end = term + row.term_count;
  for (; term < end; ++term) {
    const uint8_t* slots = compact.slots + term->first;
    switch (term->kind) {
#define ONDARA_TERM(n)                            \
  case (n):                                       \
    sum = add_term<(n)>(sum, values, slots, bad); \
    break;
#define ONDARA_TERMS_5(n) \
  ONDARA_TERM(n) ONDARA_TERM((n) + 1) ONDARA_TERM((n) + 2) ONDARA_TERM((n) + 3) ONDARA_TERM((n) + 4)
#define ONDARA_TERMS_15(n) ONDARA_TERMS_5(n) ONDARA_TERMS_5((n) + 5) ONDARA_TERMS_5((n) + 10)
      ONDARA_TERMS_15(0)
      ONDARA_TERMS_15(15)
      ONDARA_TERMS_15(30)
#undef ONDARA_TERMS_15
#undef ONDARA_TERMS_5
#undef ONDARA_TERM
      default: {
        const float value = long_term(values, slots, compact.joins + term->first, term->count, bad);
        if (term->kind == kTermLong) sum += static_cast<double>(value);
        if (term->kind == kTermLong + 1) sum -= static_cast<double>(value);
        break;
      }
    }
  }
  return static_cast<float>(sum);
}

// The joins of a straight-line shape, worked out at compile time.
struct ShapeJoins {
  ShapeMarks marks;
  Join at[kMaxShapeOperands];
};

// Joins of a straight-line row shape, as the compiler plans them.
constexpr ShapeJoins joins_of_shape(int shape) {
  ShapeJoins result{marks_of_shape(shape), {}};
  joins_of(result.marks.marks, result.marks.count, result.at);
  return result;
}

// A row of one shape: the same joins, known at compile time, so the whole
// row becomes a few straight-line instructions.
template <int kShape>
[[gnu::always_inline]] inline float shape_row(const float* values, const uint8_t* slots,
                                              bool& bad) {
  constexpr ShapeJoins kJoins = joins_of_shape(kShape);
  constexpr int kCount = kJoins.marks.count;
  Accumulator accumulator =
      straight_line<kCount, kJoins.at[1], kJoins.at[2], kJoins.at[3]>(values, slots, bad);
  return accumulator.finish(kJoins.at[0]);
}

// Value of one row by its shape; bad becomes true on a zero or NaN divisor.
[[gnu::always_inline]] inline float row_value(const CompactForm& compact, const CompactRow& row,
                                              bool& bad) {
  const float* values = compact.values;
  const uint8_t* slots = compact.slots + row.first;
  switch (row.shape) {
#define ONDARA_SHAPE(n) \
  case (n):             \
    return shape_row<(n)>(values, slots, bad);
#define ONDARA_SHAPES_4(n) \
  ONDARA_SHAPE(n) ONDARA_SHAPE((n) + 1) ONDARA_SHAPE((n) + 2) ONDARA_SHAPE((n) + 3)
#define ONDARA_SHAPES_16(n) \
  ONDARA_SHAPES_4(n) ONDARA_SHAPES_4((n) + 4) ONDARA_SHAPES_4((n) + 8) ONDARA_SHAPES_4((n) + 12)
    ONDARA_SHAPE(1)
    ONDARA_SHAPES_4(2)
    ONDARA_SHAPES_16(6)
    ONDARA_SHAPES_16(22)
    ONDARA_SHAPES_16(38)
    ONDARA_SHAPES_16(54)
    ONDARA_SHAPES_16(70)
#undef ONDARA_SHAPES_16
#undef ONDARA_SHAPES_4
#undef ONDARA_SHAPE
    default:
      return generic_row(compact, row, bad);
  }
}

// Rows 0 to last index in ascending order, each by its shape; each value is
// rounded to float where it is stored as the row's result (and, when
// kKeepResults, copied into results[j]). A row with a zero or NaN divisor
// stores +0 and the rows after it go on with that 0; failed is then true and
// the value returned 0. Otherwise failed is false and the value is the main
// expression's. A form never compiled has no rows and gives 0. A form of one
// row (the most common after compile drops rows of one operand) takes a
// path without the loop: its result is never read, so it is not stored.
template <bool kKeepResults>
[[gnu::always_inline]] inline float evaluate_rows(CompactForm& compact, float* results, float x,
                                                  float y, bool& failed) {
  float* values = compact.values;
  values[kSlotX] = x;
  values[kSlotY] = y;
  const int row_count = compact.row_count;
  if (!kKeepResults && row_count == 1) {
    bool bad = false;
    const float value = row_value(compact, compact.rows[0], bad);
    failed = bad;
    return bad ? 0.0f : value;
  }
  failed = false;
  float value = 0.0f;
  for (int j = 0; j < row_count; ++j) {
    const CompactRow& row = compact.rows[j];
    bool bad = false;
    value = row_value(compact, row, bad);
    value = bad ? 0.0f : value;
    failed |= bad;
    if constexpr (kKeepResults) results[j] = value;
    values[row.result_slot] = value;
  }
  return failed ? 0.0f : value;
}

}  // namespace ondara::compact_evaluation
