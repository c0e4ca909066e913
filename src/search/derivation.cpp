#include "search/derivation.h"

#include <cstring>

#include "organism/expression_generator.h"
#include "organism/instruction_generator.h"

namespace ondara {

const char* variation_name(Variation variation) {
  switch (variation) {
    case Variation::fresh:
      return "fresh";
    case Variation::expression:
      return "expression";
    case Variation::body:
      return "body";
    case Variation::regenerate:
      return "regenerate";
    case Variation::mutate:
      return "mutate";
  }
  return "fresh";
}

// Copies a generated or mutated expression from the generator's buffer into
// an instruction's field: the field's width whole, its last character made the
// terminator, so a text cut at 50 characters (every accepted configuration
// generates texts that fit); the bytes after the terminator are never read.
static void copy_expression(char* field, const char* text) {
  std::memcpy(field, text, kExpressionChars);
  field[kExpressionChars - 1] = '\0';
}

// Copies every field of an instruction but the executed flag, which becomes 0.
static void copy_unexecuted(Instruction& to, const Instruction& from) {
  to = from;
  to.executed = 0;
  to.expression[kExpressionChars - 1] = '\0';
}

// Mutates one symbol of the expression of slot instruction `from` into the
// working organism's instruction 1, through the generator's buffer.
static void mutate_first_expression(SearchState& state, const char* from, RandomSource& random) {
  Organism& organism = state.organism;
  // An instruction's text ends within its field, so the field's width is all
  // the buffer needs; its last character is made the terminator as in the field.
  std::memcpy(organism.generator.buffer, from, kExpressionChars);
  organism.generator.buffer[kExpressionChars - 1] = '\0';
  mutate_expression_symbol(organism.generator, state.params.iPosibX, state.params.iPosibN, random);
  copy_expression(organism.instructions[1].expression, organism.generator.buffer);
}

// The new body: iNumInstMin to iNumInstMax - 1 generated instructions (the
// count draw never gives iNumInstMax) behind a copy of the champion's
// instruction 1, whose flag stays 0 like every generated one.
static void derive_new_body(SearchState& state, const BestSlot& slot, RandomSource& random) {
  const ParameterSet& p = state.params;
  const uint32_t n =
      static_cast<uint32_t>(p.iNumInstMin + random.below(p.iNumInstMax - p.iNumInstMin));
  generate_organism(state.organism, n, state.generation, random);
  copy_unexecuted(state.organism.instructions[1], slot.instructions[1]);
}

// Regeneration and mutation of an instruction: the champion copied with its
// flags cleared, then one of its flagged instructions other than the first
// flagged one regenerated or mutated in one field; returns its index. With
// fewer than two flagged instructions there is nothing to choose (the draw
// of q = 2 + rand() % (m - 1) would have no range), so instruction 1's
// expression is mutated in one symbol instead and 1 is returned.
static uint32_t derive_changed_instruction(SearchState& state, const BestSlot& slot,
                                           bool regenerate, RandomSource& random) {
  Organism& organism = state.organism;
  const uint32_t c = slot.count;
  int flagged = 0;
  for (uint32_t j = 1; j <= c; ++j) {
    copy_unexecuted(organism.instructions[j], slot.instructions[j]);
    if (slot.instructions[j].executed == 1) ++flagged;
  }
  organism.count = c;
  if (flagged < 2) {
    mutate_first_expression(state, slot.instructions[1].expression, random);
    return 1;
  }
  const int q = 2 + random.below(flagged - 1);
  int seen = 0;
  int index = 0;
  for (uint32_t j = 1; j <= c; ++j) {
    if (slot.instructions[j].executed == 1 && ++seen == q) {
      index = static_cast<int>(j);
      break;
    }
  }
  if (regenerate) {
    generate_instruction(organism, index, c, state.generation, random);
  } else {
    mutate_instruction(organism, index, c, state.params.iLongExpr, state.params.iPosibX,
                       state.params.iPosibN, random);
  }
  return static_cast<uint32_t>(index);
}

// The slot draw, then the fresh start for an empty slot or, for a filled
// one, the variation draw (rand() % 2 for a one-instruction champion, which
// thus only gets the expression mutation or a new body, else rand() % 4).
Derivation derive_candidate(SearchState& state, RandomSource& random) {
  Derivation derivation;
  derivation.slot = random.below(kSlotDraw);
  const BestSlot& slot = state.best.slots[derivation.slot];
  Organism& organism = state.organism;
  const ParameterSet& p = state.params;
  if (slot.phase == -1) {
    derivation.variation = Variation::fresh;
    generate_expression(organism.generator, p.iLongExpr, p.iPosibX, p.iPosibN, random);
    copy_expression(organism.instructions[1].expression, organism.generator.buffer);
    return derivation;
  }
  const int v = slot.count <= 1 ? random.below(2) : random.below(4);
  switch (v) {
    case 0:
      derivation.variation = Variation::expression;
      mutate_first_expression(state, slot.instructions[1].expression, random);
      break;
    case 1:
      derivation.variation = Variation::body;
      derivation.flags_cleared = true;
      derivation.changed_instruction = 0;
      derive_new_body(state, slot, random);
      break;
    case 2:
      derivation.variation = Variation::regenerate;
      derivation.flags_cleared = true;
      derivation.changed_instruction = derive_changed_instruction(state, slot, true, random);
      break;
    default:
      derivation.variation = Variation::mutate;
      derivation.flags_cleared = true;
      derivation.changed_instruction = derive_changed_instruction(state, slot, false, random);
      break;
  }
  return derivation;
}

}  // namespace ondara
