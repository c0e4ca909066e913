// The score of one candidate as the threads of the batched search hand it
// to the main thread, which folds it into the flags and owed runs in step
// order.
#pragma once

#include <cstdint>

#include "organism/compiled_program.h"
#include "organism/instruction.h"
#include "search/derivation.h"
#include "search/parallel/flag_mask.h"
#include "search/target_table.h"

namespace ondara {

// The score of one candidate with what folding its flags in needs of its
// body.
struct StepScore {
  float error = 0.0f;  // best error, when not cut
  int8_t phase = -1;   // best phase, when not cut
  bool cut = false;
  uint8_t next_x = 0;                      // first X not run, when cut (at most 51)
  bool replaces = false;                   // it beats the champion of its best phase
  uint32_t count = 0;                      // the body's count
  FlagMask flags;                          // the flags its runs set
  char first_text[kExpressionChars] = {};  // instruction 1's text, when cut
};

// Scores the candidate loaded into program, whose body is body, with the
// early exit against bounds (champion_bounds), into score.
void score_loaded(CompiledProgram& program, const CandidateBody& body, const TargetTable& targets,
                  const float* bounds, StepScore& score);

}  // namespace ondara
