// Deriving the candidate of a search step in the working organism: the slot
// draw, then a fresh start for an empty slot or one of four variations of
// the slot's champion, with the draws of the path taken.
#pragma once

#include <cstdint>

#include "config/parameter_set.h"
#include "organism/expression_generator.h"
#include "organism/instruction.h"
#include "organism/instruction_generator.h"
#include "organism/organism.h"
#include "random/random_source.h"
#include "search/best_table.h"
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

// What a derivation reads and, while a call of several steps runs, nothing
// writes: the champions, the parameters and the shares of generation.
struct DerivationInputs {
  const BestTable* best = nullptr;
  const ParameterSet* params = nullptr;
  const GenerationParameters* generation = nullptr;
};

// What a derivation writes: the working organism's instructions and count,
// and the generator whose buffer expressions are generated and mutated in
// (its table must be built).
struct BodyView {
  Instruction* instructions = nullptr;
  uint32_t* count = nullptr;
  ExpressionGenerator* generator = nullptr;
};

// A body of its own for a thread that derives candidates away from the
// working organism.
struct CandidateBody {
  Instruction instructions[kInstructionSlots];
  uint32_t count = 0;
  ExpressionGenerator generator;

  BodyView view() { return BodyView{instructions, &count, &generator}; }
};

// The instructions a count stands for: a count above 66 as 66.
inline uint32_t usable_count(uint32_t count) {
  return count < kMaxInstructions ? count : kMaxInstructions;
}

// Instructions 1 to count and the count of a body into `to`.
inline void copy_body(CandidateBody& to, const Instruction* instructions, uint32_t count) {
  to.count = count;
  const uint32_t n = usable_count(count);
  for (uint32_t j = 1; j <= n; ++j) to.instructions[j] = instructions[j];
}

// Derives the candidate of one step into body from inputs' champions, with
// the slot draw, the variation draw and the draws of the path taken, in that
// order. For a variation that keeps the body (the fresh start, the
// expression mutation) only instruction 1's expression is written, so body
// must hold the body of the latest derivation that rewrote it.
Derivation derive_candidate(const DerivationInputs& inputs, const BodyView& body,
                            RandomSource& random);

// The same with the report written into out, field by field: cheaper where
// the report is stored anyway (a record put together in a register and read
// back whole would wait for its parts' stores).
void derive_candidate(const DerivationInputs& inputs, const BodyView& body, RandomSource& random,
                      Derivation& out);

// The same on state.organism from state.best, state.params and
// state.generation.
Derivation derive_candidate(SearchState& state, RandomSource& random);

// The flagged instructions of the champions of the slots that can be drawn,
// listed once for many walks over the same champions.
struct FlaggedLists {
  uint8_t count[kSlotDraw] = {};
  uint8_t index[kSlotDraw][kMaxInstructions] = {};
};

// Lists the flagged instructions 1 to count of each filled slot 0 to 15.
void list_flagged(const BestTable& best, FlaggedLists& lists);

// Draws exactly what derive_candidate draws from the same champions
// (lists from list_flagged of them) and returns the same report, without
// copying a champion into a body, into out: scratch receives only what the
// generators write, and is left holding no candidate.
void walk_candidate(const DerivationInputs& inputs, const FlaggedLists& lists,
                    CandidateBody& scratch, RandomSource& random, Derivation& out);

}  // namespace ondara
