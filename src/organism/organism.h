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
};

// Compiles the expression of every instruction 1 to count into its compiled
// expression, in ascending order, with trial values 0 and 0.
void compile_all(Organism& organism);

}  // namespace ondara
