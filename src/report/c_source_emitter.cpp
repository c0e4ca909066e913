#include "report/c_source_emitter.h"

#include <cstdio>

namespace ondara {

namespace {

// Appends to a text of fixed capacity (terminator included), always keeping it
// terminated. What does not fit is dropped, so nothing is written past the end.
struct BoundedText {
  char* data;
  int capacity;
  int length = 0;

  void append(const char* text) {
    for (; *text != '\0' && length < capacity - 1; ++text) data[length++] = *text;
    data[length] = '\0';
  }
  // A one-character text: a NUL character is an empty text and adds nothing.
  void append(char c) {
    const char text[2] = {c, '\0'};
    append(text);
  }
  // A number as %d prints it: no leading zeros or blanks.
  void append(int32_t number) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    append(text);
  }
};

constexpr int kRewriteChars = 250;

// Copies expression into rewritten with every "x" and "X" replaced by the
// input variable letter; the copy stops at the terminator or after the
// expression's storage, whichever comes first, so an unterminated expression
// is read no further than its field.
void rewrite_expression(const Instruction& instruction, char (&rewritten)[kRewriteChars]) {
  int i = 0;
  for (; i < kExpressionChars && instruction.expression[i] != '\0'; ++i) {
    const char c = instruction.expression[i];
    rewritten[i] = (c == 'x' || c == 'X') ? instruction.input : c;
  }
  rewritten[i] = '\0';
}

}  // namespace

// Writes the listing of instructions 1 to count into buffer (kSourceBufferChars
// characters, terminator included): the frame of fSerVivo, one numbered line
// per instruction ("if( T C EXPR ) goto N" for kind "I", "T = EXPR" for any
// other kind) and "return Y;". A count of 0 gives the frame alone; a count
// above the instruction slots lists only the slots that exist. Text beyond the
// buffer is dropped; an organism within capacity (at most 4944 characters)
// always fits whole.
void emit_c_source(const Organism& organism, char* buffer) {
  BoundedText text{buffer, kSourceBufferChars};
  text.append("float fSerVivo(float X)\n");
  text.append("{\n");
  text.append("float W=0, Y=0, Z=0;\n\n");
  char rewritten[kRewriteChars];
  for (uint32_t i = 1; i <= organism.count && i < static_cast<uint32_t>(kInstructionSlots); ++i) {
    const Instruction& instruction = organism.instructions[i];
    text.append(static_cast<int32_t>(i));
    text.append(": ");
    rewrite_expression(instruction, rewritten);
    if (instruction.kind == 'I') {
      text.append("if( ");
      text.append(instruction.target);
      text.append(" ");
      text.append(instruction.comparison);
      text.append(" ");
      text.append(rewritten);
      text.append(" ) goto ");
      text.append(instruction.jump_target);
    } else {
      text.append(instruction.target);
      text.append(" = ");
      text.append(rewritten);
    }
    text.append(";\n");
  }
  text.append("return Y;\n");
  text.append("}\n");
}

}  // namespace ondara
