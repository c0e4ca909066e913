// Evaluates a compiled expression with operator precedence.
#pragma once

#include "expression/compiled_expression.h"

namespace ondara {

// Value of the main expression at (x, y); 0 when a division by zero (or by
// NaN) happened anywhere, in which case record.error is left at 1.
float evaluate_expression(CompiledExpression& record, float x, float y);

}  // namespace ondara
