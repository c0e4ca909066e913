#include "checkpoint/checkpoint_validation.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "expression/expression_syntax.h"
#include "message/message.h"
#include "organism/organism.h"
#include "search/best_table.h"

namespace ondara {

namespace {

bool is_variable(char c) {
  return c == 'W' || c == 'X' || c == 'Y' || c == 'Z';
}

// The largest error a champion can have lies just below this: scoring
// gives a failed run this value and a replacement needs less.
constexpr float kFailedRunError = 9999999.0f;

// Whether the expressions of instructions 1 to count are in the language;
// when one is not, its description goes to text: of the working organism
// when phase is -1, else of that phase's champion.
bool expressions_in_language(const Instruction* instructions, uint32_t count, int phase, char* text,
                             size_t size) {
  for (uint32_t j = 1; j <= count; ++j) {
    const char* expression = instructions[j].expression;
    if (check_expression_syntax(expression).ok()) continue;
    if (phase == -1) {
      std::snprintf(text, size,
                    translate("la expresi\xF3n de la instrucci\xF3n %u del organismo de trabajo "
                              "('%s') est\xE1 fuera del lenguaje de las expresiones"),
                    j, expression);
    } else {
      std::snprintf(text, size,
                    translate("la expresi\xF3n de la instrucci\xF3n %u del campe\xF3n de la fase "
                              "%d ('%s') est\xE1 fuera del lenguaje de las expresiones"),
                    j, phase, expression);
    }
    return false;
  }
  return true;
}

}  // namespace

// Whether a decoded instruction is one that the search can have made: a
// flag of 0 or 1, known codes, a terminated text and a jump target within
// the records. Returns the first fault, or nullptr.
const char* instruction_fault(const Instruction& in) {
  if (in.executed > 1) return message_id("un indicador de ejecuci\xF3n distinto de 0 y 1");
  if (in.kind != 'S' && in.kind != 'I') return message_id("un tipo de instrucci\xF3n desconocido");
  if (!is_variable(in.target) || !is_variable(in.input)) {
    return message_id("una variable desconocida");
  }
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

// Fields in file order: the seed, the working organism, then each slot.
// The error bound is written as !(error >= 0 && error < 9999999) so that a
// NaN is refused as well (the decoder refuses it first).
bool image_is_possible(const CheckpointImage& image, char* text, size_t size) {
  if (!image.seeded && image.seed != 0) {
    std::snprintf(text, size,
                  translate("un punto de control de modo reloj con semilla %u; su semilla es 0"),
                  image.seed);
    return false;
  }
  if (image.count < 1) {
    std::snprintf(text, size, "%s",
                  translate("el organismo de trabajo tiene 0 instrucciones; desde el principio "
                            "tiene de 1 a 66"));
    return false;
  }
  if (!expressions_in_language(image.instructions, image.count, -1, text, size)) {
    return false;
  }
  for (int k = 0; k < kPhaseCount; ++k) {
    const CheckpointSlot& slot = image.slots[k];
    if (slot.phase == -1) continue;
    if (image.step == 0) {
      std::snprintf(
          text, size,
          translate("paso 0 con un campe\xF3n en la fase %d; los campeones salen de pasos "
                    "de b\xFAsqueda"),
          k);
      return false;
    }
    if (slot.count < 1) {
      std::snprintf(text, size,
                    translate("el campe\xF3n de la fase %d tiene %u instrucciones; un campe\xF3n "
                              "tiene de 1 a 66"),
                    k, slot.count);
      return false;
    }
    if (!(slot.error >= 0.0f && slot.error < kFailedRunError)) {
      std::snprintf(text, size,
                    translate("el error del campe\xF3n de la fase %d (%.9g) no est\xE1 entre 0 y "
                              "menos de 9999999"),
                    k, static_cast<double>(slot.error));
      return false;
    }
    if (!expressions_in_language(slot.instructions, slot.count, k, text, size)) {
      return false;
    }
  }
  return true;
}

}  // namespace ondara
