// The executed flags and owed runs of the working organism while the batched
// search runs: the threads score candidates in any order, and what their
// runs set is folded into the working organism in step order, only where it
// is read, so that it comes out as committing the steps one by one would
// leave it.
#pragma once

#include <cstdint>

#include "organism/instruction.h"
#include "organism/organism.h"
#include "search/owed_runs.h"

namespace ondara {

// Executed flags of instructions 1 to 66 as bits 1 to 66 of two words.
struct FlagMask {
  uint64_t word[2] = {0, 0};

  void set(uint32_t j) { word[j >> 6] |= uint64_t{1} << (j & 63); }
  bool has(uint32_t j) const { return (word[j >> 6] >> (j & 63)) & 1; }
  void add(const FlagMask& other) {
    word[0] |= other.word[0];
    word[1] |= other.word[1];
  }
  // Whether bits 1 to count (at most 66) are all set.
  bool covers_up_to(uint32_t count) const;
};

// The flags of the program's runs, instructions 1 to count (count at most 66).
FlagMask flags_of(const uint8_t* flags, uint32_t count);

// The executed flags of organism's instructions 1 to count (at most 66).
FlagMask flags_of_organism(const Organism& organism, uint32_t count);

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

  // Folds in the next candidate (folded_to, then advanced), with `ran` the
  // flags its runs set and, when it was cut short at next_x <= last_x, its
  // skipped runs owed as its instruction 1 text. When every flag 1 to count
  // is set nothing owed can add one and the list is emptied; when the list
  // is full, settle_full() runs it (leaving the list empty) and returns the
  // flags that set.
  template <class SettleFull>
  void fold(const FlagMask& ran, bool cut, int32_t next_x, int32_t last_x, uint32_t count,
            const char* first_text, SettleFull&& settle_full) {
    ++folded_to;
    flags.add(ran);
    if (!cut || next_x > last_x) return;
    if (flags.covers_up_to(count)) {
      owed.count = 0;
      return;
    }
    if (owed.count == kOwedRunSlots) flags.add(settle_full());
    OwedRun& run = owed.runs[owed.count++];
    copy_expression_text(run.expression, first_text);
    run.next_x = next_x;
  }
};

}  // namespace ondara
