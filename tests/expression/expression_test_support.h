// Helpers shared by the expression tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "expression/compiled_expression.h"
#include "expression/expression_compiler.h"

namespace ondara::testing_support {

// Bit pattern of a float, so that comparisons tell -0 from +0.
inline uint32_t bits(float value) {
  uint32_t result;
  std::memcpy(&result, &value, sizeof result);
  return result;
}

// Compiles a copy of text (compile rewrites its argument in place).
inline float compile_copy(CompiledExpression& record, const std::string& text, float x,
                          float y = 0.0f) {
  std::string buffer = text;
  return compile_expression(record, buffer.data(), x, y);
}

}  // namespace ondara::testing_support
