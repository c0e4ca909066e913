// Compiles an infix expression text into a CompiledExpression.
#pragma once

#include "expression/compiled_expression.h"

namespace ondara {

// Lower-cases and strips text in place (codes 0 to 30, the space and codes
// 128 to 255 removed), compiles it into record and returns its value at
// (x, y), or 0 after a division by zero; the error flag is 0 on return.
// record.status tells whether the text kept to the limits; whatever the text,
// nothing outside the record's tables is read or written.
float compile_expression(CompiledExpression& record, char* text, float x, float y);

// Compile without its closing trial evaluation, for callers that do not
// want the value: the record's tables and compact form are exactly those
// compile_expression leaves, and the error flag is 0. (Not set: the text
// slots above the main expression's, which compile clears and nothing reads,
// and what only the trial evaluation writes: the results, and the value
// pool's entries for x, y and the groups, which every evaluation writes
// before reading.)
void build_expression(CompiledExpression& record, char* text);

// Compiles a plain text straight into its compact form without the text
// and operand tables: exactly the form (every entry in use, and the counts)
// that build_expression leaves in a record's compact form once
// drop_copy_rows has gone over it. A plain text has at most 48 characters, each one of "x", "y",
// the digits, "+", "-",
// "*", "/", "(" and ")", balanced parentheses around at most 26 groups, at
// most 19 marks and 20 operands in each sub-expression and no number of
// more than 9 digits. Returns false for any other text, with compact left
// as it was (nothing is written before the whole text has been judged): the
// caller then compiles the text fully.
bool build_compact_directly(CompactForm& compact, const char* text);

// Removes from a compiled compact form the rows of one operand (groups
// around a single operand, and a main expression that is one group),
// making the operands that read them read that operand; the form then
// evaluates to the same value, bit for bit, and the same failure for every
// x and y, in fewer rows. Only row_count and the rows and slots in use
// change; the evaluation's per-row results no longer match the text's rows.
void drop_copy_rows(CompactForm& compact);

// Lower-cases and strips text in place, as compile does; returns the new length.
int normalize_expression_text(char* text);

}  // namespace ondara
