// Evaluation of the compact form: the walk itself is in
// compact_evaluation.h, so that the interpreter can have it inline.
#include "expression/expression_evaluator.h"

#include "expression/compact_evaluation.h"

namespace ondara {

using compact_evaluation::evaluate_rows;

// The flag is written once at the end: nothing reads it in between.
float evaluate_expression(CompiledExpression& record, float x, float y) {
  bool failed = false;
  const float value = evaluate_rows<true>(record.compact, record.results, x, y, failed);
  record.error = failed ? 1 : 0;
  return value;
}

float evaluate_compact(CompactForm& compact, float x, float y, bool& failed) {
  return evaluate_rows<false>(compact, nullptr, x, y, failed);
}

}  // namespace ondara
