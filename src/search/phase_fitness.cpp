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
PhaseScore score_candidate(Organism& organism, const TargetTable& table) {
  float errors[kPhaseCount] = {};
  if (table.iXini <= table.iXfin) {
    for (int32_t x = table.iXini; x <= table.iXfin; ++x) {
      const double r = static_cast<double>(run_organism(organism, static_cast<float>(x)));
      for (int k = 0; k < kPhaseCount; ++k) {
        const double term = std::fabs(r - table.phase_target[k][x]);
        errors[k] = static_cast<float>(static_cast<double>(errors[k]) + term);
      }
    }
  }
  PhaseScore score;
  for (int k = 0; k < kPhaseCount; ++k) {
    if (errors[k] < score.error) {
      score.error = errors[k];
      score.phase = k;
    }
  }
  return score;
}

// The same sums in the same order as score_candidate. A sum of terms that are
// never negative only grows, also when each addition is rounded to single
// precision (rounding is monotonic, and the old sum is representable), so an
// error at or above its bound stays there; a NaN error never compares below
// its bound and is never chosen either. When every phase is past its bound
// after some X, whatever phase the candidate would end with, its error could
// not beat that phase's champion (or would not be below 9999999), and the
// rest is skipped. A cut after the last X still reports cut, with nothing
// left to run.
BoundedScore score_candidate_bounded(Organism& organism, const TargetTable& table,
                                     const float* bounds) {
  BoundedScore result;
  float errors[kPhaseCount] = {};
  if (table.iXini <= table.iXfin) {
    for (int32_t x = table.iXini; x <= table.iXfin; ++x) {
      const double r = static_cast<double>(run_organism(organism, static_cast<float>(x)));
      bool alive = false;
      for (int k = 0; k < kPhaseCount; ++k) {
        const double term = std::fabs(r - table.phase_target[k][x]);
        errors[k] = static_cast<float>(static_cast<double>(errors[k]) + term);
        alive |= errors[k] < bounds[k];
      }
      if (!alive) {
        result.cut = true;
        result.next_x = x + 1;
        return result;
      }
    }
  }
  for (int k = 0; k < kPhaseCount; ++k) {
    if (errors[k] < result.score.error) {
      result.score.error = errors[k];
      result.score.phase = k;
    }
  }
  return result;
}

}  // namespace ondara
