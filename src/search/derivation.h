// Deriving the candidate of a search step in the working organism: the slot
// draw, then a fresh start for an empty slot or one of four variations of
// the slot's champion, with the draws of the path taken.
#pragma once

#include <cstdint>

#include "random/random_source.h"
#include "search/search_state.h"

namespace ondara {

constexpr int kSlotDraw = 16;  // slots 0 to 15 are drawn; only 0 to 8 fill

enum class Variation : uint8_t { fresh, expression, body, regenerate, mutate };

// The name of a variation in the log.
const char* variation_name(Variation variation);

// What a derivation did to the working organism. There are two kinds, and
// every faster way of running steps relies on there being only these two:
// - flags_cleared false: only instruction 1's expression was written; the
//   count, every other field and every executed flag are what the previous
//   step left (the fresh start, the expression mutation);
// - flags_cleared true: instructions 1 to count and the count were all
//   written (copied from the champion or generated) and every executed flag
//   of 1 to count is 0 (new body, regeneration, mutation of an instruction).
struct Derivation {
  int slot = 0;
  Variation variation = Variation::fresh;
  bool flags_cleared = false;
  // The instruction whose contents are new rather than copied: 1 for a new
  // or mutated instruction 1 expression, the chosen index for a regenerated
  // or mutated instruction, 0 for a new body (all of it generated but the
  // fields copied into instruction 1).
  uint32_t changed_instruction = 1;
};

// Derives the candidate of one step in state.organism from state.best, with
// the slot draw, the variation draw and the draws of the path taken, in that
// order; state.params and state.generation give the shares.
Derivation derive_candidate(SearchState& state, RandomSource& random);

}  // namespace ondara
