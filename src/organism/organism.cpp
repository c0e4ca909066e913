#include "organism/organism.h"

#include "expression/expression_compiler.h"

namespace ondara {

// Compiles instructions 1 to count in ascending order with trial values 0
// and 0, ignoring the values; compile normalises each text in place. A count
// of 0 compiles nothing; a count above 66 does not fit the records and is
// taken as 66. The last character of each field is forced to the terminator
// so that a text can never run past its field (a valid text ends earlier).
void compile_all(Organism& organism) {
  const uint32_t count = organism.count < kMaxInstructions ? organism.count : kMaxInstructions;
  for (uint32_t j = 1; j <= count; ++j) {
    char* text = organism.instructions[j].expression;
    text[kExpressionChars - 1] = '\0';
    compile_expression(organism.compiled[j], text, 0.0f, 0.0f);
  }
}

}  // namespace ondara
