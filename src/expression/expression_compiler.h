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

// Lower-cases and strips text in place, as compile does; returns the new length.
int normalize_expression_text(char* text);

}  // namespace ondara
