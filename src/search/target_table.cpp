#include "search/target_table.h"

#include <cmath>
#include <memory>

#include "expression/compiled_expression.h"
#include "expression/expression_compiler.h"
#include "expression/expression_evaluator.h"

namespace ondara {

// The angles are accumulated, not computed from k: each step adds the step
// in double and rounds the sum to single precision, and the loop test is on
// the unrounded sum. This yields exactly nine angles, the last 3.1415925.
static PhaseAngles make_phase_angles() {
  PhaseAngles angles{};
  float y = 0.0f;
  int k = 0;
  double t = 0.0;
  do {
    angles.angle[k] = y;
    angles.sine[k] = std::sin(static_cast<double>(y));
    t = static_cast<double>(y) + 0.3926990817125;
    y = static_cast<float>(t);
    ++k;
  } while (t <= 3.1415926537 && k < kPhaseCount);
  return angles;
}

// The nine angles, made once.
const PhaseAngles& phase_angles() {
  static const PhaseAngles angles = make_phase_angles();
  return angles;
}

// E(X) for the range, and E(X) * sin(y_k) in double for every phase. The
// evaluator returns 0 after a division by zero, and 0 is stored. The
// compiled formula is the fill's own, so that fills may run at once.
void fill_target_table(TargetTable& table, int32_t xini, int32_t xfin, char* formula) {
  const auto compiled_formula = std::make_unique<CompiledExpression>();  // large; once per run
  CompiledExpression& compiled = *compiled_formula;
  compile_expression(compiled, formula, 0.0f, 0.0f);
  const PhaseAngles& angles = phase_angles();
  for (int32_t x = xini; x <= xfin; ++x) {
    if (x < 0 || x >= kTargetEntries) continue;
    const float e = evaluate_expression(compiled, static_cast<float>(x), 0.0f);
    table.values[x] = e;
    for (int k = 0; k < kPhaseCount; ++k) {
      table.phase_target[k][x] = static_cast<double>(e) * angles.sine[k];
      table.phase_target_by_x[x][k] = table.phase_target[k][x];
    }
  }
}

}  // namespace ondara
