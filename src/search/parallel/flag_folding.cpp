/*
 * Keeps the executed flags of the working organism as a mask while steps are folded in, and writes
 * them into an organism's instructions on request.
 */
#include "search/parallel/flag_folding.h"

namespace ondara {

void FoldedFlags::start(const Organism& working, uint64_t first) {
  flags = FlagMask{};
  for (uint32_t j = 1; j < kInstructionSlots; ++j) {
    if (working.instructions[j].executed != 0) flags.set(j);
  }
  owed.count = 0;
  folded_to = first;
}

void FoldedFlags::restart(uint64_t sequence) {
  flags = FlagMask{};
  owed.count = 0;
  // The restarting step is itself still to be folded, so its own flags land in the emptied mask.
  folded_to = sequence;
}

void FoldedFlags::apply_to(Organism& organism) const {
  for (uint32_t j = 1; j < kInstructionSlots; ++j) {
    organism.instructions[j].executed = flags.has(j) ? 1 : 0;
  }
}

// Instructions above the count are left as they are: nothing reads them.
void FoldedFlags::load_working(Organism& organism, const CandidateBody& body) const {
  const uint32_t count = usable_count(body.count);
  organism.count = body.count;
  for (uint32_t j = 1; j <= count; ++j) organism.instructions[j] = body.instructions[j];
  // Must follow the copy, which overwrites executed with the body's own values.
  apply_to(organism);
}

}  // namespace ondara
