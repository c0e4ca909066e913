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

// Count above 66 taken as 66, as the records allow.
static uint32_t usable_count(const Organism& organism) {
  return organism.count < kMaxInstructions ? organism.count : kMaxInstructions;
}

// Cut at the field's last character, then lower case and blanks removed as
// compile does.
void prepare_expression_text(char* field) {
  field[kExpressionChars - 1] = '\0';
  normalize_expression_text(field);
}

void normalise_texts(Organism& organism) {
  const uint32_t count = usable_count(organism);
  for (uint32_t j = 1; j <= count; ++j)
    prepare_expression_text(organism.instructions[j].expression);
}

// Compiles instructions 1 to count in ascending order with trial values 0
// and 0, ignoring the values. A count of 0 compiles nothing; a count above 66
// does not fit the records and is taken as 66. Each text is first prepared
// (cut at its field, normalised in place) as prepare_expression_text says.
//
// Compile is a function of the normalised text alone, so a slot whose
// prepared text equals the text it was last compiled from is skipped: its
// tables are those a new compile would write. Only the results of the
// closing trial evaluation differ, and every evaluation rewrites them before
// anything reads them.
void compile_all(Organism& organism) {
  const uint32_t count = usable_count(organism);
  for (uint32_t j = 1; j <= count; ++j) {
    char* text = organism.instructions[j].expression;
    prepare_expression_text(text);
    if (organism.compiled_valid[j] != 0 && same_text(text, organism.compiled_text[j])) continue;
    compile_expression(organism.compiled[j], text, 0.0f, 0.0f);
    copy_expression_text(organism.compiled_text[j], text);
    organism.compiled_valid[j] = 1;
  }
}

}  // namespace ondara
