// Runs the working organism for one input under its cycle limit.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "expression/compact_evaluation.h"
#include "expression/compiled_expression.h"
#include "expression/expression_evaluator.h"
#include "organism/organism.h"

namespace ondara {

constexpr float kFailureValue = 9999999.0f;

// Final Y of a normal end, or kFailureValue when the run fetched more than the
// cycle limit, divided by zero, or met a value at or beyond +-9999999 or NaN.
// Sets the executed flag of every instruction it fetches.
float run_organism(Organism& organism, float input);

// What a run does with one instruction, decoded from its kind and comparison.
enum class Action : uint8_t { assign, jump_equal, jump_greater, jump_less, jump_differ, no_jump };

// One instruction as a run reads it: registers 0 to 3 for W, X, Y, Z.
struct DecodedInstruction {
  CompactForm* expression = nullptr;  // the compact form of its compiled expression
  int32_t jump_target = 0;
  uint8_t input = 1;
  uint8_t target = 2;
  Action action = Action::assign;
};

// Register of a variable code: "W", "X", "Y", "Z" are consecutive codes, so
// the low two bits of code - "W" give 0 to 3. Any other code (never stored)
// still lands on one of the four registers.
inline uint8_t register_of(char code) {
  return static_cast<uint8_t>((code - 'W') & 3);
}

// The action of a jump on each comparison character: "=", ">", "<" and
// "!" compare; any other never jumps.
struct ComparisonActions {
  Action of[256];
};

constexpr ComparisonActions make_comparison_actions() {
  ComparisonActions table{};
  for (Action& action : table.of) action = Action::no_jump;
  table.of[static_cast<unsigned char>('=')] = Action::jump_equal;
  table.of[static_cast<unsigned char>('>')] = Action::jump_greater;
  table.of[static_cast<unsigned char>('<')] = Action::jump_less;
  table.of[static_cast<unsigned char>('!')] = Action::jump_differ;
  return table;
}

inline constexpr ComparisonActions kComparisonActions = make_comparison_actions();

// "S" assigns; every other kind jumps on its comparison, and an unknown
// comparison never jumps. The action is chosen without a branch on the
// kind (programs mix the two kinds at random).
inline DecodedInstruction decode_instruction(const Instruction& instruction,
                                             CompiledExpression& expression) {
  DecodedInstruction decoded;
  decoded.expression = &expression.compact;
  decoded.jump_target = instruction.jump_target;
  decoded.input = register_of(instruction.input);
  decoded.target = register_of(instruction.target);
  const Action jump = kComparisonActions.of[static_cast<unsigned char>(instruction.comparison)];
  decoded.action = instruction.kind == 'S' ? Action::assign : jump;
  return decoded;
}

// How a run ended: normally past the last instruction or by a taken jump to
// 0 or below or beyond the count; or failed, on a fetch beyond the cycle
// limit, a division by zero, or a value at or beyond +-9999999 or NaN.
enum class RunEnd : uint8_t { past_last, jumped_out, cycle_limit, division_by_zero, out_of_bounds };

// A program that shows each step of its runs: after every instruction's
// action, step(cycle, pc, e, registers, jumped) with the registers W X Y Z
// after it and whether a jump was taken; and once, end(how, cycle, pc, e),
// with pc the instruction that failed or the pc that ended the run. Such a
// program is run fetch by fetch up to the cycle limit, without the shortcut
// for repeated states.
template <class Program>
concept TracedProgram = requires(Program& program, uint64_t cycle, int64_t pc, float e,
                                 const float* registers, bool jumped, RunEnd how) {
  program.step(cycle, pc, e, registers, jumped);
  program.end(how, cycle, pc, e);
};

namespace detail {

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

}  // namespace detail

// One run of a program from pc 1 with W = Y = Z = 0 and X = input. The
// program gives count() (at most 66), cycle_limit(), at(pc), the decoded
// instruction pc, and fetched(pc), which sets its executed flag. Each fetch
// counts and sets the flag before the cycle-limit test, so the fetch that
// fails still leaves its flag set. The evaluation uses x = the input
// register's value and y = 0; the run fails (9999999) on the error flag
// (division by zero), on e >= 9999999, on e <= -9999999 and on NaN, before
// the action. The comparisons are exact single-precision comparisons. The
// run ends normally, returning Y, past the count, at pc 0, or at a negative
// pc (never generated).
//
// A run is a function of its state (pc and registers): once a state comes
// back, the run repeats the same fetches for ever, none of which fails, and
// ends at the cycle limit with the failure value. Every instruction of that
// loop has been fetched once already, and the fetch that fails is one of
// them, so stopping at the repetition gives the same result and the same
// flags. Every loop passes a taken jump that does not go forward, so the
// states are compared there only, against one saved state renewed after 1,
// 2, 4, 8, ... such jumps (Brent's method): a loop of L such jumps is found
// within about 2L of them once it is entered. A traced program (above) is
// told every step and how the run ended, and is run without that shortcut;
// for any other program the tracing compiles to nothing.
template <class Program>
inline float run_program(Program& program, float input) {
  constexpr bool kTraced = TracedProgram<Program>;
  float reg[4] = {0.0f, input, 0.0f, 0.0f};
  const int64_t count = program.count();
  // 64 bits so that a limit of 2^32 - 1 cannot wrap the counter.
  const uint64_t limit = program.cycle_limit();
  uint64_t cycles = 0;
  int64_t pc = 1;
  [[maybe_unused]] detail::RunState saved;
  [[maybe_unused]] bool have_saved = false;
  [[maybe_unused]] uint64_t since_saved = 0;
  [[maybe_unused]] uint64_t period = 1;
  while (pc <= count) {
    ++cycles;
    program.fetched(pc);
    if (cycles > limit) {
      if constexpr (kTraced) program.end(RunEnd::cycle_limit, cycles, pc, 0.0f);
      return kFailureValue;
    }

    const DecodedInstruction instruction = program.at(pc);
    bool divided_by_zero = false;
    const float e = compact_evaluation::evaluate_rows<false>(
        *instruction.expression, nullptr, reg[instruction.input], 0.0f, divided_by_zero);
    // !(|e| < 9999999) holds for e at or beyond either bound and for NaN,
    // so one test covers all three; the bound is exact in single precision.
    if (divided_by_zero || !(std::fabs(e) < kFailureValue)) {
      if constexpr (kTraced) {
        program.end(divided_by_zero ? RunEnd::division_by_zero : RunEnd::out_of_bounds, cycles, pc,
                    e);
      }
      return kFailureValue;
    }

    // Assignments, the common kind, are tested first, off the jump's switch.
    if (instruction.action == Action::assign) {
      reg[instruction.target] = e;
      if constexpr (kTraced) program.step(cycles, pc, e, reg, false);
      ++pc;
      continue;
    }
    const float v = reg[instruction.target];
    bool taken = false;
    switch (instruction.action) {
      case Action::assign:
        break;
      case Action::jump_equal:
        taken = v == e;
        break;
      case Action::jump_greater:
        taken = v > e;
        break;
      case Action::jump_less:
        taken = v < e;
        break;
      case Action::jump_differ:
        taken = v != e;
        break;
      case Action::no_jump:
        break;
    }
    if constexpr (kTraced) program.step(cycles, pc, e, reg, taken);
    if (!taken) {
      ++pc;
      continue;
    }
    [[maybe_unused]] const int64_t from = pc;
    pc = instruction.jump_target;
    if constexpr (kTraced) {
      if (pc <= 0 || pc > count) {
        program.end(RunEnd::jumped_out, cycles, pc, e);
        return reg[2];
      }
      continue;
    } else {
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
  }
  if constexpr (kTraced) program.end(RunEnd::past_last, cycles, pc, 0.0f);
  return reg[2];
}

// The working organism as run_program reads it, decoding each instruction
// as it is fetched. A count above 66 is taken as 66.
struct OrganismProgram {
  Organism& organism;

  int64_t count() const {
    return organism.count < kMaxInstructions ? organism.count : kMaxInstructions;
  }
  uint64_t cycle_limit() const { return organism.cycle_limit; }
  void fetched(int64_t pc) { organism.instructions[pc].executed = 1; }
  DecodedInstruction at(int64_t pc) const {
    return decode_instruction(organism.instructions[pc], organism.compiled[pc]);
  }
};

}  // namespace ondara
