#include "organism/interpreter.h"

#include "expression/expression_evaluator.h"

namespace ondara {

namespace {

constexpr int kY = 2;  // register of the result

// Register of a variable code: "W", "X", "Y", "Z" are consecutive codes, so
// the low two bits of code - "W" give 0 to 3. Any other code (never stored)
// still lands on one of the four registers.
inline int register_of(char code) {
  return (code - 'W') & 3;
}

}  // namespace

// One run from pc 1 with W = Y = Z = 0 and X = input. Each fetch counts and
// sets the executed flag before the cycle-limit test, so the fetch that
// fails still leaves its flag set. The evaluation uses x = the input
// variable's value and y = 0; the run fails (9999999) on the error flag
// (division by zero), on e >= 9999999, on e <= -9999999 and on NaN, before
// the action. "S" assigns; every other kind is a conditional jump with exact
// single-precision comparisons (an unknown comparison never jumps). The run
// ends normally, returning Y, past the count, at pc 0, or at a negative pc
// (never generated). A count above 66 is taken as 66.
float run_organism(Organism& organism, float input) {
  float reg[4] = {0.0f, input, 0.0f, 0.0f};
  const int64_t count = organism.count < kMaxInstructions ? organism.count : kMaxInstructions;
  // 64 bits so that a limit of 2^32 - 1 cannot wrap the counter.
  const uint64_t limit = organism.cycle_limit;
  uint64_t cycles = 0;
  int64_t pc = 1;
  while (pc <= count) {
    Instruction& instruction = organism.instructions[pc];
    ++cycles;
    instruction.executed = 1;
    if (cycles > limit) return kFailureValue;

    CompiledExpression& compiled = organism.compiled[pc];
    const float e = evaluate_expression(compiled, reg[register_of(instruction.input)], 0.0f);
    // e != e is the NaN test; both bounds are exact in single precision.
    if (compiled.error != 0 || e >= kFailureValue || e <= -kFailureValue || e != e) {
      return kFailureValue;
    }

    if (instruction.kind == 'S') {
      reg[register_of(instruction.target)] = e;
      ++pc;
      continue;
    }
    const float v = reg[register_of(instruction.target)];
    bool taken = false;
    switch (instruction.comparison) {
      case '=':
        taken = v == e;
        break;
      case '>':
        taken = v > e;
        break;
      case '<':
        taken = v < e;
        break;
      case '!':
        taken = v != e;
        break;
      default:
        break;
    }
    pc = taken ? instruction.jump_target : pc + 1;
    if (pc <= 0) break;
  }
  return reg[kY];
}

}  // namespace ondara
