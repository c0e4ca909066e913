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

}  // namespace ondara
