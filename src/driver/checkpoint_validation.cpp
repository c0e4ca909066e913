#include "driver/checkpoint_validation.h"

#include <cstdint>
#include <cstring>

#include "organism/organism.h"

namespace ondara {

namespace {

bool is_variable(char c) {
  return c == 'W' || c == 'X' || c == 'Y' || c == 'Z';
}

}  // namespace

// Whether a decoded instruction is one that the search can have made: a
// flag of 0 or 1, known codes, a terminated text and a jump target within
// the records. Returns the first fault, or nullptr.
const char* instruction_fault(const Instruction& in) {
  if (in.executed > 1) return "an executed flag other than 0 or 1";
  if (in.kind != 'S' && in.kind != 'I') return "an unknown instruction kind";
  if (!is_variable(in.target) || !is_variable(in.input)) return "an unknown variable";
  if (in.comparison != '=' && in.comparison != '>' && in.comparison != '<' &&
      in.comparison != '!') {
    return "an unknown comparison";
  }
  if (std::memchr(in.expression, '\0', kExpressionChars) == nullptr) {
    return "an expression without terminator";
  }
  if (in.jump_target < 0 || in.jump_target > static_cast<int32_t>(kMaxInstructions)) {
    return "a jump target outside 0 to 66";
  }
  return nullptr;
}

}  // namespace ondara
