// Scores the working organism against the nine phases.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "organism/organism.h"
#include "search/target_table.h"

namespace ondara {

struct PhaseScore {
  int32_t phase = -1;  // -1 when no phase error is below 9999999
  float error = 9999999.0f;
};

// Runs the organism for every X of the table's range and returns the first
// phase with the smallest error. The organism must have been compiled.
PhaseScore score_candidate(Organism& organism, const TargetTable& table);

// The error of the organism in each of the nine phases, summed as
// score_candidate sums them (all 0 when the range is empty).
void score_phases(Organism& organism, const TargetTable& table, float (&errors)[kPhaseCount]);

// Scoring that stops as soon as the candidate can no longer matter: once
// every phase k has an error that is not below bounds[k] (the error it must
// beat to replace that phase's champion, at most 9999999), no X still to come
// can bring one below, so the remaining X are not run.
struct BoundedScore {
  PhaseScore score;    // as score_candidate gives it, when not cut
  bool cut = false;    // stopped early: the candidate replaces nothing
  int32_t next_x = 0;  // when cut, the first X that was not run
};
BoundedScore score_candidate_bounded(Organism& organism, const TargetTable& table,
                                     const float* bounds);

// The same for any runner: run(x) gives the candidate's result for input x
// (as run_organism would) and sets its flags.
//
// The sums and their order are those of score_candidate. A sum of terms that
// are never negative only grows, also when each addition is rounded to single
// precision (rounding is monotonic, and the old sum is representable), so an
// error at or above its bound stays there; a NaN error never compares below
// its bound and is never chosen either. When every phase is past its bound
// after some X, whatever phase the candidate would end with, its error could
// not beat that phase's champion (or would not be below 9999999), and the
// rest is skipped. A cut after the last X still reports cut, with nothing
// left to run.
//
// The nine sums are formed two phases at a time (the tenth lane is padding
// that never counts): each lane does exactly the scalar operations, the
// float error widened to double, |r - target| in double, the sum rounded
// back to float, so every phase keeps its own additions in their order.
template <class Run>
BoundedScore score_runs_bounded(Run&& run, const TargetTable& table, const float* bounds) {
  using Doubles = double __attribute__((vector_size(16)));
  using Floats = float __attribute__((vector_size(8)));
  using Bits = int64_t __attribute__((vector_size(16)));
  using FloatBits = int32_t __attribute__((vector_size(8)));
  constexpr int kPairs = kPhaseLanes / 2;
  BoundedScore result;
  Floats errors[kPairs] = {};
  Floats limits[kPairs];
  for (int p = 0; p < kPairs; ++p) {
    const int k = 2 * p;
    // The padding lane's limit is -infinity: nothing is below it.
    limits[p] = Floats{bounds[k], k + 1 < kPhaseCount ? bounds[k + 1] : -__builtin_inff()};
  }
  const Bits magnitude = {0x7FFFFFFFFFFFFFFF, 0x7FFFFFFFFFFFFFFF};
  if (table.iXini <= table.iXfin) {
    for (int32_t x = table.iXini; x <= table.iXfin; ++x) {
      const double r = static_cast<double>(run(static_cast<float>(x)));
      const Doubles rr = {r, r};
      const double* targets = table.phase_target_by_x[x];
      FloatBits alive = {0, 0};
      for (int p = 0; p < kPairs; ++p) {
        Doubles target;
        __builtin_memcpy(&target, targets + static_cast<ptrdiff_t>(2 * p), sizeof target);
        const Doubles term =
            reinterpret_cast<Doubles>(reinterpret_cast<Bits>(rr - target) & magnitude);
        const Doubles sum = __builtin_convertvector(errors[p], Doubles) + term;
        errors[p] = __builtin_convertvector(sum, Floats);
        alive |= errors[p] < limits[p];
      }
      if ((alive[0] | alive[1]) == 0) {
        result.cut = true;
        result.next_x = x + 1;
        return result;
      }
    }
  }
  for (int k = 0; k < kPhaseCount; ++k) {
    const float error = errors[k / 2][k % 2];
    if (error < result.score.error) {
      result.score.error = error;
      result.score.phase = k;
    }
  }
  return result;
}

}  // namespace ondara
