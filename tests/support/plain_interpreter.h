// A plain interpreter of organisms and evaluator of expressions, written for
// the tests from the rules alone and sharing no code with the program: the
// expression text is parsed here, every run fetches instruction after
// instruction up to the cycle limit, and nothing is kept from one run to the
// next. It is slow on purpose; the program's interpreter, its compact forms,
// its pool of compiled texts and its shortcut for loops are checked against
// it.
//
// The arithmetic: x and y and every operand are floats; within a group (a
// text without parentheses) every quotient is formed first, left to right,
// each rounded to float, then every product, left to right, each rounded to
// float, then the sum of the terms in double from the first one, rounded to
// float at the end. A divisor of +0, -0 or NaN is a division by zero: the
// group gives 0 and the whole expression gives 0 with the failure told. A
// "-" at the start of a text or a group is read as "0-".
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "organism/instruction.h"

namespace ondara::testing::plain {

// The value of an expression and whether it divided by zero (the value is
// then 0).
struct Value {
  float value = 0.0f;
  bool divided_by_zero = false;
};

// One group: operands and the operator between each two.
struct Group {
  struct Operand {
    enum class Kind { number, x, y, group } kind = Kind::number;
    float number = 0.0f;
    std::unique_ptr<Group> group;
  };
  std::vector<Operand> operands;
  std::vector<char> operators;  // operators[i] stands between operands i and i+1
};

// Lower-cases the text and drops the codes 0 to 30, the space and the codes
// 128 to 255.
inline std::string normalised(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code <= 32 || code >= 128) continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

// Parses a group from text at `at` up to its ")" (consumed) or the end.
// Numbers are runs of digits and points, read as the nearest float.
inline std::unique_ptr<Group> parse_group(const std::string& text, size_t& at) {
  auto group = std::make_unique<Group>();
  bool first = true;
  while (at < text.size()) {
    const char c = text[at];
    if (c == ')') {
      ++at;
      break;
    }
    if (c == '+' || c == '-' || c == '*' || c == '/') {
      if (first && c == '-') group->operands.emplace_back();  // the 0 of "0-"
      group->operators.push_back(c);
      ++at;
    } else if (c == '(') {
      ++at;
      Group::Operand operand;
      operand.kind = Group::Operand::Kind::group;
      operand.group = parse_group(text, at);
      group->operands.push_back(std::move(operand));
    } else if (c == 'x' || c == 'y') {
      Group::Operand operand;
      operand.kind = c == 'x' ? Group::Operand::Kind::x : Group::Operand::Kind::y;
      group->operands.push_back(std::move(operand));
      ++at;
    } else {
      size_t end = at;
      while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) {
        ++end;
      }
      if (end == at) end = at + 1;  // a character outside the language: read as 0
      const std::string number = text.substr(at, end - at);
      Group::Operand operand;
      operand.number = std::strtof(number.c_str(), nullptr);
      group->operands.push_back(std::move(operand));
      at = end;
    }
    first = false;
  }
  return group;
}

// The whole text as one group. Text after an unpartnered ")" is not in the
// language (none is generated) and is left out.
inline std::unique_ptr<Group> parse(const std::string& text) {
  const std::string plain = normalised(text);
  size_t at = 0;
  return parse_group(plain, at);
}

// The value of a group, rounded to float; divided_by_zero is set by a
// division by zero in it or in any group inside it.
inline float evaluate_group(const Group& group, float x, float y, bool& divided_by_zero) {
  std::vector<float> values;
  for (const Group::Operand& operand : group.operands) {
    switch (operand.kind) {
      case Group::Operand::Kind::number:
        values.push_back(operand.number);
        break;
      case Group::Operand::Kind::x:
        values.push_back(x);
        break;
      case Group::Operand::Kind::y:
        values.push_back(y);
        break;
      case Group::Operand::Kind::group:
        values.push_back(evaluate_group(*operand.group, x, y, divided_by_zero));
        break;
    }
  }
  std::vector<char> marks = group.operators;
  if (values.empty() || marks.size() + 1 != values.size()) return 0.0f;  // not generated
  // Quotients, left to right.
  for (size_t p = 0; p < marks.size();) {
    if (marks[p] != '/') {
      ++p;
      continue;
    }
    const float divisor = values[p + 1];
    if (divisor == 0.0f || std::isnan(divisor)) {
      divided_by_zero = true;
      return 0.0f;
    }
    const float quotient = values[p] / divisor;
    values[p] = quotient;
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(p) + 1);
    marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(p));
  }
  // Products, left to right.
  for (size_t p = 0; p < marks.size();) {
    if (marks[p] != '*') {
      ++p;
      continue;
    }
    const float product = values[p] * values[p + 1];
    values[p] = product;
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(p) + 1);
    marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(p));
  }
  // The sum in double.
  double sum = values[0];
  for (size_t i = 0; i < marks.size(); ++i) {
    if (marks[i] == '+') sum += static_cast<double>(values[i + 1]);
    if (marks[i] == '-') sum -= static_cast<double>(values[i + 1]);
  }
  return static_cast<float>(sum);
}

inline Value evaluate(const Group& whole, float x, float y) {
  Value result;
  const float value = evaluate_group(whole, x, y, result.divided_by_zero);
  result.value = result.divided_by_zero ? 0.0f : value;
  return result;
}

inline Value evaluate(const std::string& text, float x, float y) {
  return evaluate(*parse(text), x, y);
}

constexpr float kFailed = 9999999.0f;

// A run's result, its fetches (the failing one included) and whether it
// failed.
struct Run {
  float result = 0.0f;
  uint64_t fetches = 0;
  bool failed = false;
};

inline int register_index(char variable) {
  switch (variable) {
    case 'W':
      return 0;
    case 'X':
      return 1;
    case 'Y':
      return 2;
    default:
      return 3;
  }
}

// Runs instructions 1 to count for input under cycle_limit: W, Y and Z start
// at 0 and X at the input, the program counter at 1. Each fetch counts and
// marks its instruction in flags (size count + 1) before the cycle limit is
// tested; the expression's value e fails the run on a division by zero, at
// or beyond +-9999999 and on NaN, before the instruction acts. "S" stores e;
// any other kind compares the target variable with e ("=", ">", "<", "!"; an
// unknown comparison never jumps) and on a true comparison continues at the
// jump target. The run ends normally past the count or at a program counter
// of 0 or below, returning Y.
inline Run run(const Instruction* instructions, uint32_t count, uint64_t cycle_limit, float input,
               std::vector<uint8_t>& flags) {
  std::vector<std::unique_ptr<Group>> parsed(count + 1);
  for (uint32_t i = 1; i <= count; ++i) parsed[i] = parse(instructions[i].expression);
  if (flags.size() < count + 1) flags.resize(count + 1, 0);
  float reg[4] = {0.0f, input, 0.0f, 0.0f};
  int64_t pc = 1;
  Run outcome;
  while (pc >= 1 && pc <= static_cast<int64_t>(count)) {
    ++outcome.fetches;
    flags[static_cast<size_t>(pc)] = 1;
    if (outcome.fetches > cycle_limit) {
      outcome.failed = true;
      outcome.result = kFailed;
      return outcome;
    }
    const Instruction& in = instructions[pc];
    const Value e = evaluate(*parsed[static_cast<size_t>(pc)], reg[register_index(in.input)], 0.0f);
    if (e.divided_by_zero || e.value >= 9999999.0f || e.value <= -9999999.0f ||
        std::isnan(e.value)) {
      outcome.failed = true;
      outcome.result = kFailed;
      return outcome;
    }
    float& target = reg[register_index(in.target)];
    if (in.kind == 'S') {
      target = e.value;
      pc = pc + 1;
      continue;
    }
    bool jump = false;
    if (in.comparison == '=') jump = target == e.value;
    if (in.comparison == '>') jump = target > e.value;
    if (in.comparison == '<') jump = target < e.value;
    if (in.comparison == '!') jump = target != e.value;
    pc = jump ? in.jump_target : pc + 1;
  }
  outcome.result = reg[2];
  return outcome;
}

}  // namespace ondara::testing::plain
