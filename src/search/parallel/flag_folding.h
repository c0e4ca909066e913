// The executed flags and owed runs of the working organism while the batched
// search runs: the threads score candidates in any order, and what their
// runs set is folded into the working organism in step order, only where it
// is read, so that it comes out as committing the steps one by one would
// leave it. The rule for what is owed is the one-thread path's
// (owe_skipped_runs), and a call ends as every call does (end_call).
#pragma once

#include <cstdint>

#include "organism/compiled_program.h"
#include "organism/organism.h"
#include "random/random_source.h"
#include "random/seed_source.h"
#include "search/derivation.h"
#include "search/owed_runs.h"
#include "search/parallel/flag_mask.h"
#include "search/parallel/step_score.h"
#include "search/search_state.h"
#include "search/step_rules.h"
#include "search/target_table.h"

namespace ondara {

// The flags of the working organism since the last commit of a derivation
// that cleared them, and the runs owed to them, folded in up to (not
// including) folded_to.
struct FoldedFlags {
  FlagMask flags;
  OwedRuns owed;
  uint64_t folded_to = 0;

  // A call starts at sequence number first with the working organism's
  // flags (instructions 1 to 66) and nothing owed.
  void start(const Organism& working, uint64_t first);
  // The candidate `sequence`, being committed, cleared the flags: the
  // stretch starts again from it with no flag and nothing owed (flags above
  // the count are stale and never read).
  void restart(uint64_t sequence);
  // The flags into instructions 1 to 66 of organism.
  void apply_to(Organism& organism) const;
  // Makes organism the candidate whose body is body: its count, its
  // instructions 1 to count and the flags folded so far.
  void load_working(Organism& organism, const CandidateBody& body) const;

  // Folds in the next candidate (folded_to, then advanced) from its score:
  // the flags its runs set, and its skipped runs owed by the owed-run rule.
  // When the list is full, it is run on working made that candidate (its
  // body from rebuild(), which must also mark program as holding nothing a
  // next step could build on) with program.
  template <class Rebuild>
  void fold(const StepScore& score, const TargetTable& targets, Organism& working,
            CompiledProgram& program, Rebuild&& rebuild) {
    ++folded_to;
    flags.add(score.flags);
    const uint32_t count = usable_count(score.count);
    owe_skipped_runs(
        owed, score.cut, score.next_x, targets.iXfin, score.first_text,
        [&] { return flags.covers_up_to(count); },
        [&] {
          load_working(working, rebuild());
          settle_owed_runs(working, program, targets, owed);
          flags.add(flags_of_organism(working, count));
        });
  }

  // Ends the call at the candidate folded last, whose body rebuild() gives
  // (marking program as above): the working organism made it, then the end
  // of every call (end_call) with program.
  template <class Rebuild>
  void end_call(SearchState& state, RandomSource& random, SeedSource& seeds,
                CompiledProgram& program, Rebuild&& rebuild, bool replacing, StepOutcome& last) {
    load_working(state.organism, rebuild());
    ondara::end_call(state, random, seeds, program, owed, replacing, last);
  }
};

}  // namespace ondara
