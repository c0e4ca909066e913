// Random instructions and their one-field mutations.
#pragma once

#include <cstdint>

#include "config/parameter_set.h"
#include "organism/organism.h"
#include "random/random_source.h"

namespace ondara {

// The configured shares that generation consults.
struct GenerationParameters {
  int32_t iPosW = 0, iPosX = 0, iPosY = 0;       // "Z" takes the rest of 100
  int32_t iPosIg = 0, iPosMay = 0, iPosMen = 0;  // "!" takes the rest of 100
  int32_t iPosibIf = 0;                          // share of "I" where input != target
  int32_t iLongExpr = 0, iPosibX = 0, iPosibN = 0;
};

GenerationParameters generation_parameters(const ParameterSet& params);

// Generates instructions 1 to count (a count above 66 as 66) in
// instructions, each expression through generator's buffer; returns the count
// as stored, count itself.
uint32_t generate_instructions(Instruction* instructions, ExpressionGenerator& generator,
                               uint32_t count, const GenerationParameters& params,
                               RandomSource& random);

// Replaces instructions[index] with a random one whose jump target lies in 0
// to count, its expression generated through generator's buffer.
void generate_instruction(Instruction* instructions, ExpressionGenerator& generator, int index,
                          uint32_t count, const GenerationParameters& params, RandomSource& random);

// Changes one field of instructions[index] (fixed quarters for variables and
// comparisons), a new expression generated through generator's buffer.
void mutate_instruction(Instruction* instructions, ExpressionGenerator& generator, int index,
                        uint32_t count, int long_expr, int posib_x, int posib_n,
                        RandomSource& random);

// The same three on an organism's instructions and buffer; the first sets
// its count.
inline void generate_organism(Organism& organism, uint32_t count,
                              const GenerationParameters& params, RandomSource& random) {
  organism.count =
      generate_instructions(organism.instructions, organism.generator, count, params, random);
}

inline void generate_instruction(Organism& organism, int index, uint32_t count,
                                 const GenerationParameters& params, RandomSource& random) {
  generate_instruction(organism.instructions, organism.generator, index, count, params, random);
}

inline void mutate_instruction(Organism& organism, int index, uint32_t count, int long_expr,
                               int posib_x, int posib_n, RandomSource& random) {
  mutate_instruction(organism.instructions, organism.generator, index, count, long_expr, posib_x,
                     posib_n, random);
}

}  // namespace ondara
