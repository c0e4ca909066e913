// Everything the search reads and writes, owned by the driver for the whole
// run and created once at start-up.
#pragma once

#include <cstdint>

#include "config/parameter_set.h"
#include "organism/instruction_generator.h"
#include "organism/organism.h"
#include "search/best_table.h"
#include "search/target_table.h"

namespace ondara {

struct SearchState {
  ParameterSet params;
  GenerationParameters generation;
  TargetTable targets;
  Organism organism;
  BestTable best;
  uint64_t step = 0;  // search steps done so far
};

}  // namespace ondara
