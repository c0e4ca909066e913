// One instruction of an organism: an assignment ("S") of an expression to a
// variable, or a conditional jump ("I") on a comparison of a variable with an
// expression. x in the expression stands for the input variable.
#pragma once

#include <cstdint>

namespace ondara {

constexpr int kExpressionChars = 51;  // at most 50 characters and the terminator

struct Instruction {
  uint8_t executed = 0;   // 1 once a run fetched it
  char kind = 'S';        // 'S' assignment, 'I' conditional jump
  char target = 'Y';      // 'W', 'X', 'Y' or 'Z'
  char comparison = '=';  // '=', '>', '<' or '!' (not equal)
  char input = 'X';       // variable substituted for x
  char expression[kExpressionChars] = {};
  int32_t jump_target = 0;  // 0 means stop
};

// Copies every field of an instruction but the executed flag. The
// expression field is copied whole and its last character made the
// terminator, which gives the text up to its terminator cut at 50 characters;
// the bytes after the terminator are never read.
inline void copy_fields(Instruction& to, const Instruction& from) {
  const uint8_t executed = to.executed;
  to = from;
  to.executed = executed;
  to.expression[kExpressionChars - 1] = '\0';
}

// Copies a zero-terminated text of at most kExpressionChars - 1 characters
// into a field of kExpressionChars; a longer text is cut there.
inline void copy_expression_text(char* to, const char* from) {
  int i = 0;
  for (; i < kExpressionChars - 1 && from[i] != '\0'; ++i) to[i] = from[i];
  to[i] = '\0';
}

}  // namespace ondara
