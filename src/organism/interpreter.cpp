/*
 * Runs the organism from its compiled records, so changed texts need compile_all first.
 */
#include "organism/interpreter.h"

#include "expression/exact_arithmetic.h"

namespace ondara {

float run_organism(Organism& organism, float input) {
  OrganismProgram program{organism};
  return run_program(program, input);
}

}  // namespace ondara
