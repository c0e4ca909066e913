#include "search/owed_runs.h"

namespace ondara {

// Count above 66 taken as 66, as the interpreter does.
bool all_flagged(const Organism& organism) {
  const uint32_t count = organism.count < kMaxInstructions ? organism.count : kMaxInstructions;
  for (uint32_t j = 1; j <= count; ++j) {
    if (organism.instructions[j].executed == 0) return false;
  }
  return true;
}

// The flags only accumulate, so the order of the owed runs does not matter,
// and once every flag is set the rest cannot change anything.
void settle_owed_runs(Organism& organism, CompiledProgram& program, const TargetTable& table,
                      OwedRuns& owed) {
  if (owed.count == 0) return;
  const uint32_t count = organism.count < kMaxInstructions ? organism.count : kMaxInstructions;
  program.load(organism.instructions, organism.count, organism.cycle_limit);
  for (int i = 0; i < owed.count; ++i) {
    bool all = true;
    for (uint32_t j = 1; j <= count && all; ++j) {
      all = organism.instructions[j].executed != 0 || program.flags()[j] != 0;
    }
    if (all) break;
    const OwedRun& run = owed.runs[i];
    program.set_expression(1, run.expression);
    for (int32_t x = run.next_x; x <= table.iXfin; ++x) program.run(static_cast<float>(x));
  }
  for (uint32_t j = 1; j <= count; ++j) organism.instructions[j].executed |= program.flags()[j];
  owed.count = 0;
}

// The owed text is kept as it is: the compiled program compiles a normalised
// copy, as compile all would compile the text normalised in place.
void owe_runs(Organism& organism, CompiledProgram& program, const TargetTable& table,
              int32_t next_x, OwedRuns& owed) {
  owe_skipped_runs(
      owed, true, next_x, table.iXfin, organism.instructions[1].expression,
      [&organism] { return all_flagged(organism); },
      [&] { settle_owed_runs(organism, program, table, owed); });
}

}  // namespace ondara
