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

// Sets the count to count and generates instructions 1 to count.
void generate_organism(Organism& organism, uint32_t count, const GenerationParameters& params,
                       RandomSource& random);

// Replaces instruction index with a random one whose jump target lies in 0 to count.
void generate_instruction(Organism& organism, int index, uint32_t count,
                          const GenerationParameters& params, RandomSource& random);

// Changes one field of instruction index (fixed quarters for variables and
// comparisons).
void mutate_instruction(Organism& organism, int index, uint32_t count, int long_expr, int posib_x,
                        int posib_n, RandomSource& random);

}  // namespace ondara
