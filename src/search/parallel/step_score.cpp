#include "search/parallel/step_score.h"

#include <cstring>

#include "search/phase_fitness.h"
#include "search/step_rules.h"

namespace ondara {

// The flags are those of instructions 1 to count (66 at most); instruction
// 1's text is kept only for a cut candidate, whose skipped runs may be owed.
void score_loaded(CompiledProgram& program, const CandidateBody& body, const TargetTable& targets,
                  const float* bounds, StepScore& score) {
  const BoundedScore scored =
      score_runs_bounded([&program](float x) { return program.run(x); }, targets, bounds);
  score.flags = flags_of(program.flags(), usable_count(body.count));
  score.count = body.count;
  score.error = scored.score.error;
  score.phase = static_cast<int8_t>(scored.score.phase);
  score.cut = scored.cut;
  score.next_x = static_cast<uint8_t>(scored.next_x);
  if (scored.cut) std::memcpy(score.first_text, body.instructions[1].expression, kExpressionChars);
  score.replaces = !scored.cut && replaces(scored.score, bounds);
}

}  // namespace ondara
