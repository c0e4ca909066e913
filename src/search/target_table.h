// The environment E(X) for X from 0 to 50, and the nine phase angles of the
// cyclic environment sin(y) * E(X).
#pragma once

#include <cstdint>

namespace ondara {

constexpr int kTargetEntries = 51;
constexpr int kPhaseCount = 9;
constexpr int kPhaseLanes = 10;  // the nine phases and one unused, for pairs of phases

struct TargetTable {
  float values[kTargetEntries] = {};
  int32_t iXini = 0;
  int32_t iXfin = -1;
  // E(X) * sin(y_k) in double, formed once so that scoring only subtracts.
  double phase_target[kPhaseCount][kTargetEntries] = {};
  // The same products grouped by X, phase k in lane k and lane 9 zero, so
  // that scoring can take two phases at a time.
  alignas(16) double phase_target_by_x[kTargetEntries][kPhaseLanes] = {};
};

// Compiles the formula (normalising it in place) and stores E(X) for X from
// xini to xfin, with the phase products; an X at which the formula divides
// by zero gets 0. X outside 0 to 50 is never touched.
void fill_target_table(TargetTable& table, int32_t xini, int32_t xfin, char* formula);

// The nine phase angles, accumulated in single precision in steps of
// 0.3926990817125 while the double sum stays at or below 3.1415926537.
struct PhaseAngles {
  float angle[kPhaseCount];
  double sine[kPhaseCount];  // sin of the single-precision angle, in double
};
const PhaseAngles& phase_angles();

}  // namespace ondara
