#include "organism/interpreter.h"

#include <bit>
#include <cstdint>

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

// The state from which the rest of a run follows: the program counter and
// the four registers, compared bit for bit (so -0 and 0 differ, and a state
// is only ever taken for itself).
struct RunState {
  int64_t pc = 0;
  uint32_t reg[4] = {};

  void take(int64_t at, const float* r) {
    pc = at;
    for (int i = 0; i < 4; ++i) reg[i] = std::bit_cast<uint32_t>(r[i]);
  }
  bool same(int64_t at, const float* r) const {
    return pc == at && reg[0] == std::bit_cast<uint32_t>(r[0]) &&
           reg[1] == std::bit_cast<uint32_t>(r[1]) && reg[2] == std::bit_cast<uint32_t>(r[2]) &&
           reg[3] == std::bit_cast<uint32_t>(r[3]);
  }
};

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
//
// A run is a function of its state (pc and registers): once a state comes
// back, the run repeats the same fetches for ever, none of which fails, and
// ends at the cycle limit with the failure value. Every instruction of that
// loop has been fetched once already, and the fetch that fails is one of
// them, so stopping at the repetition gives the same result and the same
// flags. Every loop passes a taken jump that does not go forward, so the
// states are compared there only, against one saved state renewed after 1,
// 2, 4, 8, ... such jumps (Brent's method): a loop of L such jumps is found
// within about 2L of them once it is entered.
float run_organism(Organism& organism, float input) {
  float reg[4] = {0.0f, input, 0.0f, 0.0f};
  const int64_t count = organism.count < kMaxInstructions ? organism.count : kMaxInstructions;
  // 64 bits so that a limit of 2^32 - 1 cannot wrap the counter.
  const uint64_t limit = organism.cycle_limit;
  uint64_t cycles = 0;
  int64_t pc = 1;
  RunState saved;
  bool have_saved = false;
  uint64_t since_saved = 0;
  uint64_t period = 1;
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
    if (!taken) {
      ++pc;
      continue;
    }
    const int64_t from = pc;
    pc = instruction.jump_target;
    if (pc <= 0) break;
    if (pc > from) continue;
    if (have_saved && saved.same(pc, reg)) return kFailureValue;
    if (++since_saved == period) {
      saved.take(pc, reg);
      have_saved = true;
      since_saved = 0;
      period *= 2;
    }
  }
  return reg[kY];
}

}  // namespace ondara
