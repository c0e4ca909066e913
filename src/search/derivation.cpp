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

// How a derivation runs: in full it writes the candidate's body; as a walk it
// only draws, the flagged instructions read from lists and no champion copied.
struct Full {
  static constexpr bool kCopies = true;
};
struct Walk {
  static constexpr bool kCopies = false;
};

// Mutates one symbol of the expression of slot instruction `from` into the
// body's instruction 1, through the generator's buffer (a walk leaves the
// result there: reading back the bytes just stored one by one would stall).
template <class Mode>
static void mutate_first_expression(const ParameterSet& p, const BodyView& body, const char* from,
                                    RandomSource& random) {
  ExpressionGenerator& generator = *body.generator;
  // An instruction's text ends within its field, so the field's width is all
  // the buffer needs; its last character is made the terminator as in the field.
  std::memcpy(generator.buffer, from, kExpressionChars);
  generator.buffer[kExpressionChars - 1] = '\0';
  mutate_expression_symbol(generator, p.iPosibX, p.iPosibN, random);
  if constexpr (Mode::kCopies) copy_expression(body.instructions[1].expression, generator.buffer);
}

// The new body: iNumInstMin to iNumInstMax - 1 generated instructions (the
// count draw never gives iNumInstMax) behind a copy of the champion's
// instruction 1, whose flag stays 0 like every generated one.
template <class Mode>
static void derive_new_body(const DerivationInputs& in, const BodyView& body, const BestSlot& slot,
                            RandomSource& random) {
  const ParameterSet& p = *in.params;
  const uint32_t n =
      static_cast<uint32_t>(p.iNumInstMin + random.below(p.iNumInstMax - p.iNumInstMin));
  *body.count =
      generate_instructions(body.instructions, *body.generator, n, *in.generation, random);
  if constexpr (Mode::kCopies) copy_unexecuted(body.instructions[1], slot.instructions[1]);
}

// Regeneration and mutation of an instruction: the champion copied with its
// flags cleared, then one of its flagged instructions other than the first
// flagged one regenerated or mutated in one field; returns its index. With
// fewer than two flagged instructions there is nothing to choose (the draw
// of q = 2 + rand() % (m - 1) would have no range), so instruction 1's
// expression is mutated in one symbol instead and 1 is returned. A walk
// takes the flagged instructions from lists and copies only the instruction
// a mutation reads.
template <class Mode>
static uint32_t derive_changed_instruction(const DerivationInputs& in, const FlaggedLists* lists,
                                           int s, const BodyView& body, bool regenerate,
                                           RandomSource& random) {
  const BestSlot& slot = in.best->slots[s];
  const uint32_t c = slot.count;
  int flagged = 0;
  if constexpr (Mode::kCopies) {
    for (uint32_t j = 1; j <= c; ++j) {
      copy_unexecuted(body.instructions[j], slot.instructions[j]);
      if (slot.instructions[j].executed == 1) ++flagged;
    }
  } else {
    flagged = lists->count[s];
  }
  *body.count = c;
  const ParameterSet& p = *in.params;
  if (flagged < 2) {
    mutate_first_expression<Mode>(p, body, slot.instructions[1].expression, random);
    return 1;
  }
  const int q = 2 + random.below(flagged - 1);
  int index = 0;
  if constexpr (Mode::kCopies) {
    int seen = 0;
    for (uint32_t j = 1; j <= c; ++j) {
      if (slot.instructions[j].executed == 1 && ++seen == q) {
        index = static_cast<int>(j);
        break;
      }
    }
  } else {
    index = lists->index[s][q - 1];
  }
  if (regenerate) {
    generate_instruction(body.instructions, *body.generator, index, c, *in.generation, random);
  } else {
    if constexpr (!Mode::kCopies)
      copy_unexecuted(body.instructions[index], slot.instructions[index]);
    mutate_instruction(body.instructions, *body.generator, index, c, p.iLongExpr, p.iPosibX,
                       p.iPosibN, random);
  }
  return static_cast<uint32_t>(index);
}

// The slot draw, then the fresh start for an empty slot or, for a filled
// one, the variation draw (rand() % 2 for a one-instruction champion, which
// thus only gets the expression mutation or a new body, else rand() % 4).
// The report is written into `out` field by field, never put together in a
// record and read back whole: loading what was just stored in parts would
// wait for the stores.
template <class Mode>
static void derive(const DerivationInputs& in, const FlaggedLists* lists, const BodyView& body,
                   RandomSource& random, Derivation& out) {
  const int s = random.below(kSlotDraw);
  out.slot = s;
  const BestSlot& slot = in.best->slots[s];
  const ParameterSet& p = *in.params;
  if (slot.phase == -1) {
    out.variation = Variation::fresh;
    out.flags_cleared = false;
    out.changed_instruction = 1;
    generate_expression(*body.generator, p.iLongExpr, p.iPosibX, p.iPosibN, random);
    if constexpr (Mode::kCopies) {
      copy_expression(body.instructions[1].expression, body.generator->buffer);
    }
    return;
  }
  const int v = slot.count <= 1 ? random.below(2) : random.below(4);
  switch (v) {
    case 0:
      out.variation = Variation::expression;
      out.flags_cleared = false;
      out.changed_instruction = 1;
      mutate_first_expression<Mode>(p, body, slot.instructions[1].expression, random);
      return;
    case 1:
      out.variation = Variation::body;
      out.flags_cleared = true;
      out.changed_instruction = 0;
      derive_new_body<Mode>(in, body, slot, random);
      return;
    case 2:
      out.variation = Variation::regenerate;
      out.flags_cleared = true;
      out.changed_instruction = derive_changed_instruction<Mode>(in, lists, s, body, true, random);
      return;
    default:
      out.variation = Variation::mutate;
      out.flags_cleared = true;
      out.changed_instruction = derive_changed_instruction<Mode>(in, lists, s, body, false, random);
      return;
  }
}

Derivation derive_candidate(const DerivationInputs& inputs, const BodyView& body,
                            RandomSource& random) {
  Derivation derivation;
  derive<Full>(inputs, nullptr, body, random, derivation);
  return derivation;
}

void derive_candidate(const DerivationInputs& inputs, const BodyView& body, RandomSource& random,
                      Derivation& out) {
  derive<Full>(inputs, nullptr, body, random, out);
}

Derivation derive_candidate(SearchState& state, RandomSource& random) {
  const DerivationInputs inputs{&state.best, &state.params, &state.generation};
  Organism& organism = state.organism;
  Derivation derivation;
  derive<Full>(inputs, nullptr,
               BodyView{organism.instructions, &organism.count, &organism.generator}, random,
               derivation);
  return derivation;
}

// A slot that is empty lists nothing; a count above 66 is taken as 66.
void list_flagged(const BestTable& best, FlaggedLists& lists) {
  for (int k = 0; k < kSlotDraw; ++k) {
    const BestSlot& slot = best.slots[k];
    int n = 0;
    if (slot.phase != -1) {
      const uint32_t c = slot.count < kMaxInstructions ? slot.count : kMaxInstructions;
      for (uint32_t j = 1; j <= c; ++j) {
        if (slot.instructions[j].executed == 1) lists.index[k][n++] = static_cast<uint8_t>(j);
      }
    }
    lists.count[k] = static_cast<uint8_t>(n);
  }
}

void walk_candidate(const DerivationInputs& inputs, const FlaggedLists& lists,
                    CandidateBody& scratch, RandomSource& random, Derivation& out) {
  derive<Walk>(inputs, &lists, scratch.view(), random, out);
}

}  // namespace ondara
