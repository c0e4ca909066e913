// One instruction with every field given, for tests that build organisms or
// checkpoint images by hand.
#pragma once

#include <cstdint>
#include <cstring>

#include "organism/instruction.h"

namespace ondara::testing {

// The expression must fit the field (at most 50 characters).
inline Instruction make_instruction(uint8_t executed, char kind, char target, char comparison,
                                    char input, const char* expression, int32_t jump) {
  Instruction in;
  in.executed = executed;
  in.kind = kind;
  in.target = target;
  in.comparison = comparison;
  in.input = input;
  std::strcpy(in.expression, expression);
  in.jump_target = jump;
  return in;
}

}  // namespace ondara::testing
