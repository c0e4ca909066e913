// Runs that scoring skipped but whose executed flags may still be needed.
//
// A candidate cut short by the early exit (score_candidate_bounded) replaces
// nothing, but after a fresh start or an expression mutation the working
// organism keeps its flags, and they are copied into a champion at the next
// replacement. Such a candidate differs from the working organism that
// follows it only in instruction 1's expression, until a variation clears the
// flags; so its skipped runs are kept as that text and the first X not run,
// and are run only when the flags are about to be read.
#pragma once

#include <cstdint>

#include "organism/compiled_program.h"
#include "organism/instruction.h"
#include "organism/organism.h"
#include "search/target_table.h"

namespace ondara {

constexpr int kOwedRunSlots = 64;

struct OwedRun {
  char expression[kExpressionChars] = {};  // instruction 1's text in that candidate
  int32_t next_x = 0;                      // first X that was not run
};

struct OwedRuns {
  OwedRun runs[kOwedRunSlots];
  int count = 0;
};

// Whether every instruction 1 to count has its flag set: then no run can set
// another, and nothing owed is worth running.
bool all_flagged(const Organism& organism);

// Runs X = next_x to the table's last X of every owed run, with the
// instructions of organism (which those candidates shared, all but
// instruction 1's expression) and the owed text as instruction 1's, loaded
// into program; adds the flags they set to organism's and empties the list.
// Stops early once every flag is set. The program is left loaded with the
// last owed text.
void settle_owed_runs(Organism& organism, CompiledProgram& program, const TargetTable& table,
                      OwedRuns& owed);

// The owed-run rule, the one every way of running steps follows as it adds
// a scored candidate's flags in step order: a candidate cut short (cut) whose
// scoring did not run X = next_x to last_x owes those runs, kept as its
// instruction 1 text and next_x. Nothing is owed when nothing is left to run
// (next_x past last_x: a cut after the last X), and the whole list is
// emptied when every flag 1 to the count is set (all_set(), asked with the
// candidate's own flags added): no run, owed now or before, can add one.
// When the list is full, settle_full() runs it, adds the flags it set and
// empties it, before the new entry goes in.
template <class AllSet, class SettleFull>
void owe_skipped_runs(OwedRuns& owed, bool cut, int32_t next_x, int32_t last_x,
                      const char* first_text, AllSet&& all_set, SettleFull&& settle_full) {
  if (!cut || next_x > last_x) return;
  if (all_set()) {
    owed.count = 0;
    return;
  }
  if (owed.count == kOwedRunSlots) settle_full();
  OwedRun& run = owed.runs[owed.count++];
  copy_expression_text(run.expression, first_text);
  run.next_x = next_x;
}

// The rule on one thread: the candidate now in organism, its flags added,
// was cut short at next_x; a full list is settled with program.
void owe_runs(Organism& organism, CompiledProgram& program, const TargetTable& table,
              int32_t next_x, OwedRuns& owed);

}  // namespace ondara
