// The working organism: up to 66 instructions with their compiled
// expressions, the expression generator, the instruction count, the cycle
// limit and the time stamp of the latest seeding.
#pragma once

#include <cstdint>

#include "expression/compiled_expression.h"
#include "organism/expression_generator.h"
#include "organism/instruction.h"

namespace ondara {

constexpr int kInstructionSlots = 67;  // index 0 never used
constexpr uint32_t kMaxInstructions = 66;

struct Organism {
  Instruction instructions[kInstructionSlots];
  CompiledExpression compiled[kInstructionSlots];
  ExpressionGenerator generator;
  uint32_t count = 0;
  uint32_t cycle_limit = 0;
  uint32_t time_stamp = 0;
  // The text from which compiled[j] was last built, valid where
  // compiled_valid[j] is 1; compile all skips a slot whose text is unchanged.
  char compiled_text[kInstructionSlots][kExpressionChars] = {};
  uint8_t compiled_valid[kInstructionSlots] = {};
};

// Compiles the expression of every instruction 1 to count into its compiled
// expression, in ascending order, with trial values 0 and 0. A slot whose
// text equals the one it was last compiled from keeps its record, which a
// new compile would rebuild identically.
void compile_all(Organism& organism);

// What compile all does to one instruction's text besides compiling it: the
// field's last character becomes the terminator (a valid text ends earlier)
// and the text is normalised in place (lower case, blanks and control
// characters removed). Idempotent.
void prepare_expression_text(char* field);

// prepare_expression_text on instructions 1 to count (a count above 66 as
// 66), leaving the compiled records alone: for paths that compile copies of
// the texts elsewhere but must leave the texts as compile all would.
void normalise_texts(Organism& organism);

}  // namespace ondara
