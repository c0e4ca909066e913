// Scores the working organism against the nine phases.
#pragma once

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

}  // namespace ondara
