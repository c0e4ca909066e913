#include "search/phase_fitness.h"

#include <cmath>

#include "organism/interpreter.h"

namespace ondara {

// Each phase's error is a single-precision running sum over X ascending of
// |r - E(X) sin(y_k)| formed in double, rounded after every addition. A run's
// result does not depend on the phase, so each X is run once and its result
// serves all nine phases; the executed flags come out the same. The first
// phase with the smallest error wins; an error of 9999999 or more (or NaN)
// never qualifies.
void score_phases(Organism& organism, const TargetTable& table, float (&errors)[kPhaseCount]) {
  for (float& error : errors) error = 0.0f;
  if (table.iXini <= table.iXfin) {
    for (int32_t x = table.iXini; x <= table.iXfin; ++x) {
      const double r = static_cast<double>(run_organism(organism, static_cast<float>(x)));
      for (int k = 0; k < kPhaseCount; ++k) {
        const double term = std::fabs(r - table.phase_target[k][x]);
        errors[k] = static_cast<float>(static_cast<double>(errors[k]) + term);
      }
    }
  }
}

// The phase errors of score_phases, and the first phase with the smallest.
PhaseScore score_candidate(Organism& organism, const TargetTable& table) {
  float errors[kPhaseCount];
  score_phases(organism, table, errors);
  PhaseScore score;
  for (int k = 0; k < kPhaseCount; ++k) {
    if (errors[k] < score.error) {
      score.error = errors[k];
      score.phase = k;
    }
  }
  return score;
}

// Through the interpreter on the organism itself.
BoundedScore score_candidate_bounded(Organism& organism, const TargetTable& table,
                                     const float* bounds) {
  return score_runs_bounded([&organism](float x) { return run_organism(organism, x); }, table,
                            bounds);
}

}  // namespace ondara
