// Evaluates a compiled expression with operator precedence.
#pragma once

#include "expression/compiled_expression.h"

namespace ondara {

// Value of the main expression at (x, y); 0 when a division by zero (or by
// NaN) happened anywhere, in which case record.error is left at 1.
float evaluate_expression(CompiledExpression& record, float x, float y);

// The same on the compact form alone, which is all that evaluation reads:
// failed says whether a division by zero (or by NaN) happened, and the value
// is then 0. The form's value pool is scratch, rewritten by every call, so
// one form may serve any number of callers in turn.
float evaluate_compact(CompactForm& compact, float x, float y, bool& failed);

}  // namespace ondara
