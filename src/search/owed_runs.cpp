#include "search/owed_runs.h"

#include "expression/expression_compiler.h"
#include "organism/interpreter.h"

namespace ondara {

// Count above 66 taken as 66, as the interpreter does.
bool all_flagged(const Organism& organism) {
  const uint32_t count = organism.count < kMaxInstructions ? organism.count : kMaxInstructions;
  for (uint32_t j = 1; j <= count; ++j) {
    if (organism.instructions[j].executed == 0) return false;
  }
  return true;
}

// Copies a zero-terminated expression of at most kExpressionChars - 1
// characters.
static void copy_text(char* to, const char* from) {
  int i = 0;
  for (; i < kExpressionChars - 1 && from[i] != '\0'; ++i) to[i] = from[i];
  to[i] = '\0';
}

// Each owed text is compiled into slot 1 (recorded as what slot 1 was
// compiled from, so that the next compile all rebuilds the working text) and
// run for its remaining X. The flags only accumulate, so the order of the
// owed runs does not matter.
void settle_owed_runs(Organism& organism, const TargetTable& table, OwedRuns& owed) {
  if (owed.count == 0) return;
  compile_all(organism);  // instructions 2 to count as they are now
  for (int i = 0; i < owed.count; ++i) {
    if (all_flagged(organism)) break;
    OwedRun& run = owed.runs[i];
    compile_expression(organism.compiled[1], run.expression, 0.0f, 0.0f);
    copy_text(organism.compiled_text[1], run.expression);
    organism.compiled_valid[1] = 1;
    for (int32_t x = run.next_x; x <= table.iXfin; ++x) {
      run_organism(organism, static_cast<float>(x));
    }
  }
  owed.count = 0;
}

void owe_runs(Organism& organism, const TargetTable& table, int32_t next_x, OwedRuns& owed) {
  if (next_x > table.iXfin) return;
  if (all_flagged(organism)) {
    owed.count = 0;  // nothing earlier can add a flag either
    return;
  }
  if (owed.count == kOwedRunSlots) settle_owed_runs(organism, table, owed);
  OwedRun& run = owed.runs[owed.count++];
  copy_text(run.expression, organism.instructions[1].expression);
  run.next_x = next_x;
}

}  // namespace ondara
