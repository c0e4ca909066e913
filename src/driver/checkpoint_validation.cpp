#include "driver/checkpoint_validation.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "expression/expression_syntax.h"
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
// when one is not, its description follows owner ("the working organism's",
// "of phase k's champion") in text.
bool expressions_in_language(const Instruction* instructions, uint32_t count, const char* owner,
                             bool owner_first, char* text, size_t size) {
  for (uint32_t j = 1; j <= count; ++j) {
    const char* expression = instructions[j].expression;
    if (check_expression_syntax(expression).ok()) continue;
    if (owner_first) {
      std::snprintf(text, size,
                    "the expression of %s instruction %u ('%s') is outside the expression "
                    "language",
                    owner, j, expression);
    } else {
      std::snprintf(text, size,
                    "the expression of instruction %u of %s ('%s') is outside the expression "
                    "language",
                    j, owner, expression);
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

// Fields in file order: the seed, the working organism, then each slot.
// The error bound is written as !(error >= 0 && error < 9999999) so that a
// NaN is refused as well (the decoder refuses it first).
bool image_is_possible(const CheckpointImage& image, char* text, size_t size) {
  if (!image.seeded && image.seed != 0) {
    std::snprintf(text, size, "a clock-mode checkpoint with seed %u; its seed is 0", image.seed);
    return false;
  }
  if (image.count < 1) {
    std::snprintf(text, size,
                  "the working organism has 0 instructions; it has 1 to 66 from the start");
    return false;
  }
  if (!expressions_in_language(image.instructions, image.count, "the working organism's", true,
                               text, size)) {
    return false;
  }
  for (int k = 0; k < kPhaseCount; ++k) {
    const CheckpointSlot& slot = image.slots[k];
    if (slot.phase == -1) continue;
    if (image.step == 0) {
      std::snprintf(text, size,
                    "step 0 with a champion in phase %d; champions come from search steps", k);
      return false;
    }
    if (slot.count < 1) {
      std::snprintf(text, size, "phase %d's champion has %u instructions; a champion has 1 to 66",
                    k, slot.count);
      return false;
    }
    if (!(slot.error >= 0.0f && slot.error < kFailedRunError)) {
      std::snprintf(text, size,
                    "the error of phase %d's champion (%.9g) is not from 0 to below 9999999", k,
                    static_cast<double>(slot.error));
      return false;
    }
    char owner[40];
    std::snprintf(owner, sizeof owner, "phase %d's champion", k);
    if (!expressions_in_language(slot.instructions, slot.count, owner, false, text, size)) {
      return false;
    }
  }
  return true;
}

}  // namespace ondara
