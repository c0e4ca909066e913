#include "organism/organism.h"

#include "expression/expression_compiler.h"

namespace ondara {

namespace {

// Whether two zero-terminated texts of at most kExpressionChars - 1
// characters are equal; the bytes after a terminator are not compared.
inline bool same_text(const char* a, const char* b) {
  for (int i = 0; i < kExpressionChars; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == '\0') return true;
  }
  return true;
}

}  // namespace

// Compiles instructions 1 to count in ascending order with trial values 0
// and 0, ignoring the values; compile normalises each text in place. A count
// of 0 compiles nothing; a count above 66 does not fit the records and is
// taken as 66. The last character of each field is forced to the terminator
// so that a text can never run past its field (a valid text ends earlier).
//
// Compile is a function of the text alone, and normalising is idempotent, so
// a slot whose text equals the normalised text it was last compiled from is
// skipped: its tables are those a new compile would write. Only the results
// of the closing trial evaluation differ, and every evaluation rewrites them
// before anything reads them.
void compile_all(Organism& organism) {
  const uint32_t count = organism.count < kMaxInstructions ? organism.count : kMaxInstructions;
  for (uint32_t j = 1; j <= count; ++j) {
    char* text = organism.instructions[j].expression;
    text[kExpressionChars - 1] = '\0';
    if (organism.compiled_valid[j] != 0 && same_text(text, organism.compiled_text[j])) continue;
    compile_expression(organism.compiled[j], text, 0.0f, 0.0f);
    copy_expression_text(organism.compiled_text[j], text);
    organism.compiled_valid[j] = 1;
  }
}

// Every slot compiles again on the next compile all.
void invalidate_compiled(Organism& organism) {
  for (uint8_t& valid : organism.compiled_valid) valid = 0;
}

}  // namespace ondara
