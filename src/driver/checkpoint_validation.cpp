#include "driver/checkpoint_validation.h"

#include <cstdint>
#include <cstring>

#include "message/message.h"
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
  if (in.executed > 1) return message_id("un indicador de ejecuci\xF3n distinto de 0 y 1");
  if (in.kind != 'S' && in.kind != 'I') return message_id("un tipo de instrucci\xF3n desconocido");
  if (!is_variable(in.target) || !is_variable(in.input))
    return message_id("una variable desconocida");
  if (in.comparison != '=' && in.comparison != '>' && in.comparison != '<' &&
      in.comparison != '!') {
    return message_id("una comparaci\xF3n desconocida");
  }
  if (std::memchr(in.expression, '\0', kExpressionChars) == nullptr) {
    return message_id("una expresi\xF3n sin terminador");
  }
  if (in.jump_target < 0 || in.jump_target > static_cast<int32_t>(kMaxInstructions)) {
    return message_id("un destino de salto fuera de 0 a 66");
  }
  return nullptr;
}

}  // namespace ondara
