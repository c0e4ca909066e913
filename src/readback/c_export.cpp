#include "readback/c_export.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "expression/compiled_expression.h"
#include "expression/expression_compiler.h"
#include "organism/interpreter.h"
#include "report/c_source_emitter.h"
#include "search/target_table.h"

namespace ondara {

namespace {

// The value compile gives a number operand: the operand's text compiled on
// its own, so that the conversion is the compiler's own.
float number_operand_value(const char* text) {
  auto record = std::make_unique<CompiledExpression>();
  char scratch[kOperandChars + 1] = {};
  std::strncpy(scratch, text, kOperandChars);
  return compile_expression(*record, scratch, 0.0f, 0.0f);
}

// How one sub-expression reads in C: the divisors to test first (each a C
// operand that is not a constant), whether a constant divisor is zero, and
// its value as a C expression of type float.
struct RowCode {
  std::vector<std::string> divisors;
  bool constant_zero_divisor = false;
  std::string value;
};

// The C operand for operand i of row j: a constant, the input variable for
// "x", 0 for "y" (always 0), or the variable of an earlier group.
std::string operand_code(const CompiledExpression& record, int j, int i, char input,
                         bool& is_constant, float& constant, bool& reads_input) {
  const char* text = record.operands[j][i];
  is_constant = false;
  const char c = text[0];
  if ((c >= '0' && c <= '9') || c == '.') {
    is_constant = true;
    constant = number_operand_value(text);
    return c_float_literal(constant);
  }
  if (c == 'x') {
    reads_input = true;
    return std::string(1, input);
  }
  if (c >= 'A' && c <= 'Z') return std::string("g") + c;
  is_constant = true;  // "y", and operands without a value, read 0
  constant = 0.0f;
  return "0.0f";
}

// Row j in the evaluator's order: the quotient chains of each term, left to
// right, each quotient rounded to float as it is formed (C float division);
// the chains of a term multiplied left to right, each product rounded to
// float; the terms added and subtracted in double, left to right, and the
// sum rounded to float. A row of one term is that term: a float widened to
// double and back is itself. Chains and terms are parenthesised so that C's
// own precedence cannot regroup them.
RowCode row_code(const CompiledExpression& record, int j, char input, bool& reads_input) {
  RowCode code;
  const char* marks = record.operators[j];
  struct Term {
    char sign;
    std::string text;
  };
  std::vector<Term> terms;
  int p = 0;
  char sign = '+';
  for (;;) {
    std::vector<std::string> factors;
    for (;;) {
      bool is_constant = false;
      float constant = 0.0f;
      std::string chain = operand_code(record, j, p, input, is_constant, constant, reads_input);
      int operands = 1;
      while (marks[p] == '/') {
        ++p;
        const std::string divisor =
            operand_code(record, j, p, input, is_constant, constant, reads_input);
        if (!is_constant) {
          code.divisors.push_back(divisor);
        } else if (!(constant > 0.0f || constant < 0.0f)) {
          code.constant_zero_divisor = true;
        }
        chain += " / " + divisor;
        ++operands;
      }
      factors.push_back(operands > 1 ? "(" + chain + ")" : chain);
      if (marks[p] != '*') break;
      ++p;
    }
    std::string term = factors[0];
    for (size_t f = 1; f < factors.size(); ++f) {
      term += " * ";
      term += factors[f];
    }
    if (factors.size() > 1) {
      term.insert(0, 1, '(');
      term += ')';
    }
    terms.push_back({sign, term});
    if (marks[p] != '+' && marks[p] != '-') break;  // the end mark
    sign = marks[p];
    ++p;
  }
  if (terms.size() == 1) {
    code.value = terms[0].text;
    return code;
  }
  code.value = "(float)((double)" + terms[0].text;
  for (size_t t = 1; t < terms.size(); ++t) {
    code.value += std::string(" ") + terms[t].sign + " (double)" + terms[t].text;
  }
  code.value += ")";
  return code;
}

// Registers as the listing names them.
constexpr char kVariables[4] = {'W', 'X', 'Y', 'Z'};

// The statement that ends a taken jump: a goto to its instruction's label,
// or the end of the run for a target of 0 or less or beyond the count.
std::string jump_code(int32_t target, uint32_t count) {
  if (target <= 0 || static_cast<uint32_t>(target) > count) return "return Y;";
  return "goto I" + std::to_string(target) + ";";
}

// The C comparison for a stored one; an unknown one never jumps.
const char* c_comparison(char comparison) {
  switch (comparison) {
    case '=':
      return "==";
    case '>':
      return ">";
    case '<':
      return "<";
    case '!':
      return "!=";
    default:
      return nullptr;
  }
}

// The listing of one instruction, as emit_c_source writes it for an organism
// of that instruction alone; alone is the caller's storage for that organism.
std::string listed(const Instruction& instruction, uint32_t number, Organism& alone) {
  Organism& organism = alone;
  organism.count = 1;
  organism.instructions[1] = instruction;
  char text[kSourceBufferChars];
  emit_c_source(organism, text);
  const char* line = std::strstr(text, "\n1: ");
  std::string result = line != nullptr ? line + 4 : "";
  result = result.substr(0, result.find('\n'));
  return std::to_string(number) + ": " + result;
}

// text set in a C comment, each line after " * ".
std::string c_comment(const std::string& text) {
  std::string out = "/*";
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (end == text.size() && line.empty()) break;
    out += line.empty() ? "\n *" : "\n * " + line;
    start = end + 1;
  }
  return out + "\n */\n";
}

// The prototype line of fSerVivoK for each phase K present, in phase order.
std::string c_prototypes(const ReadChampions& champions) {
  std::string out;
  for (int k = 0; k < kPhaseCount; ++k) {
    if (champions.phase[k].present) out += "float fSerVivo" + std::to_string(k) + "(float X);\n";
  }
  return out;
}

// The macro that names the result of a failed run, its comment above it.
constexpr const char* kFailedDefinition =
    "/* The result of a failed run. */\n#define ONDARA16_FAILED 9999999.0f\n";

// ONDARA16_ and the name in capitals, every character other than a letter
// or digit made '_' ("champions.h" gives ONDARA16_CHAMPIONS_H): a valid
// macro name whatever the file is called.
std::string include_guard(const std::string& header_name) {
  std::string guard = "ONDARA16_";
  for (const char c : header_name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    guard += letter ? static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c) : digit ? c : '_';
  }
  return guard;
}

}  // namespace

// The shortest %g of 1 to 9 digits that strtof reads back to the same bits
// (9 always do); ".0" added where the text would read as an integer.
std::string c_float_literal(float value) {
  char text[40];
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) break;
  }
  std::string literal = text;
  if (literal.find_first_of(".en") == std::string::npos) literal += ".0";
  return literal + "f";
}

// The run as straight C: one block per instruction, in order, with a label
// for each instruction that a written jump names. Each fetch first counts a
// cycle and fails beyond the limit; the divisors that are not constants are
// tested for zero (of either sign) or NaN, which fails the run; then the
// sub-expressions as the evaluator computes them; then the value is tested
// against the bounds (a NaN fails that test too), and the instruction acts.
// An instruction with a constant zero divisor in any sub-expression fails
// whenever it is fetched, whatever the variables hold, so its block is that
// failure alone: it reads no variable and writes no jump. Running past the
// last block returns Y. A variable that no written code reads is cast to
// void, e is declared only where some block sets it, and only named labels
// are written, so that no compiler warns.
std::string c_function(const char* name, const Instruction* instructions, uint32_t count,
                       uint32_t cycle_limit, const std::string& comment) {
  bool targeted[kInstructionSlots] = {};
  bool read[4] = {false, false, true, false};  // Y is returned
  bool sets_e = false;
  std::vector<std::string> blocks(count + 1);
  auto record = std::make_unique<CompiledExpression>();
  const auto alone = std::make_unique<Organism>();
  for (uint32_t i = 1; i <= count; ++i) {
    const Instruction& in = instructions[i];
    std::string& body = blocks[i];
    body += "  /* " + listed(in, i, *alone) + " */\n";
    body += "  if (++cycles > " + std::to_string(cycle_limit) + "UL) return ONDARA16_FAILED;\n";
    char text[kExpressionChars];
    std::memcpy(text, in.expression, sizeof text);
    text[kExpressionChars - 1] = '\0';
    compile_expression(*record, text, 0.0f, 0.0f);
    const char input = kVariables[register_of(in.input)];
    bool reads_input = false;
    std::vector<RowCode> rows;
    bool fails = false;
    for (int j = 0; j <= record->last_index && !fails; ++j) {
      rows.push_back(row_code(*record, j, input, reads_input));
      fails = rows.back().constant_zero_divisor;
    }
    if (fails) {
      body += "  return ONDARA16_FAILED; /* a division by zero */\n";
      continue;
    }
    if (reads_input) read[register_of(in.input)] = true;
    sets_e = true;
    body += "  {\n";
    for (size_t j = 0; j < rows.size(); ++j) {
      for (const std::string& divisor : rows[j].divisors) {
        body += "    if (!(";
        body += divisor;
        body += " > 0.0f || ";
        body += divisor;
        body += " < 0.0f)) return ONDARA16_FAILED;\n";
      }
      if (j + 1 < rows.size()) {
        body += "    const float g" + std::string(1, static_cast<char>('A' + j)) + " = " +
                rows[j].value + ";\n";
      } else {
        body += "    e = " + rows[j].value + ";\n";
      }
    }
    body += "  }\n";
    body += "  if (!(e < 9999999.0f && e > -9999999.0f)) return ONDARA16_FAILED;\n";
    const char target = kVariables[register_of(in.target)];
    if (in.kind == 'S') {
      body += std::string("  ") + target + " = e;\n";
      continue;
    }
    const char* comparison = c_comparison(in.comparison);
    if (comparison == nullptr) continue;
    read[register_of(in.target)] = true;
    if (in.jump_target >= 1 && static_cast<uint32_t>(in.jump_target) <= count) {
      targeted[in.jump_target] = true;
    }
    body += std::string("  if (") + target + " " + comparison + " e) " +
            jump_code(in.jump_target, count) + "\n";
  }

  std::string out = c_comment(comment);
  out += std::string("float ") + name + "(float X)\n{\n";
  out += "  float W = 0.0f, Y = 0.0f, Z = 0.0f;\n";
  if (sets_e) out += "  float e;\n";
  if (count > 0) out += "  unsigned long cycles = 0;\n";
  for (int v : {0, 1, 3}) {
    if (!read[v]) out += std::string("  (void)") + kVariables[v] + ";\n";
  }
  for (uint32_t i = 1; i <= count; ++i) {
    if (targeted[i]) {
      // Appended piece by piece: GCC 12 warns (-Wrestrict) about the
      // temporary of "I" + std::to_string(i) once this is inlined.
      out += 'I';
      out += std::to_string(i);
      out += ":\n";
    }
    out += blocks[i];
  }
  out += "  return Y;\n}\n";
  return out;
}

std::string c_header(const ReadChampions& champions, const std::string& source_name,
                     const std::string& header_name) {
  const std::string guard = include_guard(header_name);
  std::string out = c_comment("The prototypes of the champions of " + source_name +
                              ", written by ondara16 export-c\n"
                              "with the C file that defines them. fSerVivoK(X) is the "
                              "champion of\nphase K; it returns ONDARA16_FAILED when its run "
                              "fails.");
  out += "#ifndef " + guard + "\n#define " + guard + "\n\n";
  out += kFailedDefinition;
  out += "\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
  out += c_prototypes(champions);
  out += "\n#ifdef __cplusplus\n}\n#endif\n\n#endif /* " + guard + " */\n";
  return out;
}

std::string c_translation_unit(const ReadChampions& champions, uint32_t cycle_limit,
                               const std::string& source_name) {
  std::string out =
      c_comment("The champions of " + source_name +
                " as C functions, written by ondara16 export-c.\n"
                "\n"
                "fSerVivoK(X) returns exactly what the program's interpreter returns for\n"
                "the champion of phase K and the input X: its final Y, or 9999999 when the\n"
                "run fetches more than " +
                std::to_string(cycle_limit) +
                " instructions (the cycle limit), divides by zero\n"
                "or meets a value at or beyond +-9999999 or not a number.\n"
                "\n"
                "Required: compile with -ffp-contract=off (a fused multiply-add would\n"
                "round differently) and with float arithmetic in single precision\n"
                "(FLT_EVAL_METHOD 0, as on x86-64 with SSE and on AArch64); no\n"
                "-ffast-math, -Ofast or -ffinite-math-only (refused below). For example:\n"
                "  gcc -std=c11 -Wall -Wextra -Werror -O2 -ffp-contract=off -c champions.c");
  out += "#include <float.h>\n\n";
  out += "#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0\n";
  out += "#error \"float arithmetic must be single precision (FLT_EVAL_METHOD 0)\"\n";
  out += "#endif\n\n";
  // Each of these lets the compiler rewrite float arithmetic (reassociate,
  // drop the NaN and infinity checks, fold -0 into 0) so that the functions
  // no longer return the interpreter's bits; gcc names each one, clang the
  // first two.
  out += "/* Options that change float results are refused. */\n";
  out += "#if defined(__FAST_MATH__)\n";
  out += "#error \"compiled with -ffast-math or -Ofast: the results would differ\"\n";
  out += "#elif defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__ != 0\n";
  out +=
      "#error \"compiled with -ffinite-math-only: the checks for NaN and infinity would be "
      "dropped\"\n";
  out +=
      "#elif defined(__ASSOCIATIVE_MATH__) || defined(__RECIPROCAL_MATH__) || "
      "defined(__NO_SIGNED_ZEROS__)\n";
  out +=
      "#error \"compiled with -fassociative-math, -freciprocal-math or -fno-signed-zeros: "
      "the results would differ\"\n";
  out += "#endif\n\n";
  out += "/* No fused multiply-add even without the flag, where the compiler knows how. */\n";
  out += "#if defined(__clang__)\n#pragma STDC FP_CONTRACT OFF\n#endif\n\n";
  out += kFailedDefinition;
  out += "\n";
  out += c_prototypes(champions);
  const auto alone = std::make_unique<Organism>();
  for (int k = 0; k < kPhaseCount; ++k) {
    const ReadChampion& champion = champions.phase[k];
    if (!champion.present) continue;
    std::string comment = "Phase " + std::to_string(k) + " (y = " + std::to_string(k) +
                          "*PI/8), error " + champion.recorded_error + ", " +
                          std::to_string(champion.count) + " instruction" +
                          (champion.count == 1 ? "" : "s") + ":\n\n";
    for (uint32_t i = 1; i <= champion.count; ++i) {
      comment += listed(champion.instructions[i], i, *alone) + "\n";
    }
    out += "\n";
    out += c_function(("fSerVivo" + std::to_string(k)).c_str(), champion.instructions,
                      champion.count, cycle_limit, comment);
  }
  return out;
}

}  // namespace ondara
