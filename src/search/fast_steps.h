// Search steps on one thread, each with the same result as the reference
// step, faster: the candidate is loaded into a compiled program (which
// compiles only the texts it has not seen lately, and only when their
// instruction is first fetched) and scored with the early exit. A candidate
// cut short replaces nothing; the runs it skipped are owed to the executed
// flags and run only when the flags are next read (owed_runs.h).
#pragma once

#include <cstdint>

#include "organism/compiled_program.h"
#include "random/random_source.h"
#include "random/seed_source.h"
#include "search/owed_runs.h"
#include "search/search_state.h"
#include "search/step_rules.h"

namespace ondara {

class FastSteps {
 public:
  FastSteps() = default;
  FastSteps(const FastSteps&) = delete;
  FastSteps& operator=(const FastSteps&) = delete;

  // Runs steps until max_steps (at least 1) are done or a step replaces a
  // champion, which is then the last; state.step counts them. On return the
  // state is what as many reference steps would have left (instructions
  // above the count and the generator's buffer, which every step writes
  // before it reads them, excepted).
  StepBatch run(SearchState& state, RandomSource& random, SeedSource& seeds, uint64_t max_steps);

 private:
  CompiledProgram program_;
  OwedRuns owed_;
};

}  // namespace ondara
