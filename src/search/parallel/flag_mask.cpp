/*
 * Packs per-instruction executed flags into two-word masks and tests whether a leading run is all
 * set.
 */
#include "search/parallel/flag_mask.h"

namespace ondara {

bool FlagMask::covers_up_to(uint32_t count) const {
  FlagMask all;
  for (uint32_t j = 1; j <= count; ++j) all.set(j);
  // Bits past count are ignored; count 66 needs bits 0 to 2 of word[1].
  return (word[0] & all.word[0]) == all.word[0] && (word[1] & all.word[1]) == all.word[1];
}

FlagMask flags_of(const uint8_t* flags, uint32_t count) {
  FlagMask mask;
  for (uint32_t j = 1; j <= count; ++j) {
    // Entry 0 is skipped, so flags must hold count + 1 entries.
    if (flags[j] != 0) mask.set(j);
  }
  return mask;
}

FlagMask flags_of_organism(const Organism& organism, uint32_t count) {
  FlagMask mask;
  for (uint32_t j = 1; j <= count; ++j) {
    if (organism.instructions[j].executed != 0) mask.set(j);
  }
  return mask;
}

}  // namespace ondara
