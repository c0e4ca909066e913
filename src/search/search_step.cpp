#include "search/search_step.h"

#include <cstring>

#include "organism/expression_generator.h"
#include "organism/instruction_generator.h"
#include "random/seeding.h"
#include "search/phase_fitness.h"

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

// Variation 1: a new body of iNumInstMin to iNumInstMax - 1 instructions
// behind a copy of the champion's instruction 1 (its flag stays 0).
static void derive_new_body(SearchState& state, const BestSlot& slot, RandomSource& random) {
  const ParameterSet& p = state.params;
  const uint32_t n =
      static_cast<uint32_t>(p.iNumInstMin + random.below(p.iNumInstMax - p.iNumInstMin));
  generate_organism(state.organism, n, state.generation, random);
  copy_unexecuted(state.organism.instructions[1], slot.instructions[1]);
}

// Variations 2 and 3: the champion with one executed instruction other than
// the first flagged one regenerated (2) or mutated (3). With fewer than two
// flagged instructions there is nothing to choose (the draw of q would have
// no range), so instruction 1's expression is mutated in one symbol instead.
static void derive_changed_instruction(SearchState& state, const BestSlot& slot, bool regenerate,
                                       RandomSource& random) {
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
    return;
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
}

// The slot draw, then the fresh start for an empty slot or one of the four
// variations of its champion (only 0 and 1 for a one-instruction champion).
StepOutcome derive_candidate(SearchState& state, RandomSource& random) {
  StepOutcome outcome;
  outcome.slot = random.below(kSlotDraw);
  const BestSlot& slot = state.best.slots[outcome.slot];
  Organism& organism = state.organism;
  const ParameterSet& p = state.params;
  if (slot.phase == -1) {
    outcome.variation = Variation::fresh;
    generate_expression(organism.generator, p.iLongExpr, p.iPosibX, p.iPosibN, random);
    copy_expression(organism.instructions[1].expression, organism.generator.buffer);
    return outcome;
  }
  const int v = slot.count <= 1 ? random.below(2) : random.below(4);
  switch (v) {
    case 0:
      outcome.variation = Variation::expression;
      mutate_first_expression(state, slot.instructions[1].expression, random);
      break;
    case 1:
      outcome.variation = Variation::body;
      derive_new_body(state, slot, random);
      break;
    case 2:
      outcome.variation = Variation::regenerate;
      derive_changed_instruction(state, slot, true, random);
      break;
    default:
      outcome.variation = Variation::mutate;
      derive_changed_instruction(state, slot, false, random);
      break;
  }
  return outcome;
}

// Instructions 1 to count with all their fields, flags included.
void replace_champion(SearchState& state, int32_t phase, float error) {
  BestSlot& slot = state.best.slots[phase];
  const Organism& organism = state.organism;
  for (uint32_t j = 1; j <= organism.count; ++j) {
    slot.instructions[j].executed = organism.instructions[j].executed;
    copy_fields(slot.instructions[j], organism.instructions[j]);
  }
  slot.error = error;
  slot.phase = phase;
  slot.count = organism.count;
}

StepOutcome search_step(SearchState& state, RandomSource& random, SeedSource& seeds) {
  ++state.step;
  StepOutcome outcome = derive_candidate(state, random);
  compile_all(state.organism);
  const PhaseScore score = score_candidate(state.organism, state.targets);
  outcome.phase = score.phase;
  outcome.error = score.error;
  if (score.phase == -1) return outcome;
  // Only the champion of the candidate's own best phase is challenged, and
  // an equal error does not replace it.
  if (!(state.best.slots[score.phase].error > score.error)) return outcome;
  replace_champion(state, score.phase, score.error);
  outcome.replaced = true;
  reseed(state.organism.time_stamp, seeds, random);
  outcome.complete = search_complete(state.best, state.params.fMaximoError);
  return outcome;
}

}  // namespace ondara
