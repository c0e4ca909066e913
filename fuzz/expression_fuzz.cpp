// Fuzz target: any bytes as an expression text. The syntax check, compile
// and evaluation must stay within their tables for every text, and agree
// with each other: a text the check accepts compiles with balanced
// parentheses and one sub-expression per group, the check gives the same
// answer on the normalised text, and evaluating the same record twice at the
// same x gives the same bits. The pool's forms (the direct compile of a plain
// text, or the full compile's form with its rows of one operand dropped)
// evaluate to the same bits and failure as the full record.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "expression/compiled_expression.h"
#include "expression/expression_compiler.h"
#include "expression/expression_evaluator.h"
#include "expression/expression_syntax.h"

namespace {

// Longer than any text compile accepts (126 characters), so that the
// length limit itself is reached.
constexpr size_t kMaxText = 300;

bool same_check(const ondara::SyntaxCheck& a, const ondara::SyntaxCheck& b) {
  if (a.total != b.total || a.count != b.count) return false;
  for (int i = 0; i < a.count; ++i) {
    if (a.problems[i].kind != b.problems[i].kind ||
        a.problems[i].position != b.problems[i].position ||
        a.problems[i].character != b.problems[i].character) {
      return false;
    }
  }
  return true;
}

uint32_t bits_of(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ondara;
  if (size > kMaxText) return 0;
  char text[kMaxText + 1];
  std::memcpy(text, data, size);
  text[size] = '\0';

  const SyntaxCheck before = check_expression_syntax(text);
  static CompactForm direct;
  const bool taken = build_compact_directly(direct, text);  // reads text as it is
  static CompiledExpression record;
  compile_expression(record, text, 0.0f, 0.0f);  // normalises text in place
  if (taken && record.status != CompileStatus::ok) __builtin_trap();
  static CompactForm folded;
  copy_compact_form(folded, record.compact);
  drop_copy_rows(folded);
  CompactForm& pooled = taken ? direct : folded;
  if (record.error != 0) __builtin_trap();
  if (!same_check(before, check_expression_syntax(text))) __builtin_trap();
  if (before.ok() && record.status == CompileStatus::unbalanced) __builtin_trap();
  // A well-formed text within the limits has one sub-expression per group
  // plus the main one, and none of them keeps a parenthesis.
  if (before.ok() && record.status == CompileStatus::ok) {
    int groups = 0;
    for (const char* c = text; *c != '\0'; ++c) groups += *c == '(' ? 1 : 0;
    if (record.last_index != groups) __builtin_trap();
    for (int j = 0; j <= record.last_index; ++j) {
      if (std::strpbrk(record.texts[j], "()") != nullptr) __builtin_trap();
    }
  }

  const float inputs[] = {0.0f,
                          -0.0f,
                          1.0f,
                          -1.0f,
                          50.0f,
                          0.5f,
                          1e30f,
                          std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()};
  for (float x : inputs) {
    const float first = evaluate_expression(record, x, 0.0f);
    const uint8_t first_error = record.error;
    const float second = evaluate_expression(record, x, 0.0f);
    if (bits_of(first) != bits_of(second) || first_error != record.error) __builtin_trap();
    if (record.error == 1 && bits_of(first) != 0) __builtin_trap();  // a failed evaluation gives +0
    bool failed = false;
    const float kept = evaluate_compact(pooled, x, 0.0f, failed);
    if (bits_of(kept) != bits_of(first) || failed != (first_error == 1)) __builtin_trap();
  }
  return 0;
}
