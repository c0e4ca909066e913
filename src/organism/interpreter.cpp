#include "organism/interpreter.h"

#include "expression/exact_arithmetic.h"

namespace ondara {

namespace {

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

}  // namespace

float run_organism(Organism& organism, float input) {
  OrganismProgram program{organism};
  return run_program(program, input);
}

}  // namespace ondara
