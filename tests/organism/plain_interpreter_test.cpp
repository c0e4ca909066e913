// Every way the program runs an organism (the interpreter on the organism's
// compiled expressions, the pooled compiled program, the traced run without
// the shortcut for loops) and every way it evaluates an expression (the
// compiled record, its compact form, the compact form built straight from
// the text) gives bit for bit what the plain interpreter of the tests gives,
// on many random organisms rich in jumps and loops, over ranges of inputs
// and cycle limits, failures and executed flags included.
#include "support/plain_interpreter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "expression/compiled_expression.h"
#include "expression/expression_compiler.h"
#include "expression/expression_evaluator.h"
#include "organism/compiled_program.h"
#include "organism/expression_generator.h"
#include "organism/instruction_generator.h"
#include "organism/interpreter.h"

namespace ondara {
namespace {

namespace plain = testing::plain;

uint32_t bits(float value) {
  return std::bit_cast<uint32_t>(value);
}

// Random texts of the expression language, drawn by the test itself: single
// digits, numbers of several digits, decimals, x, the four operators,
// groups and a leading "-" in a text or a group. At most 40 characters.
class TextDrawer {
 public:
  explicit TextDrawer(std::mt19937& random) : random_(random) {}

  std::string text() {
    for (;;) {
      std::string drawn = expression(0);
      if (drawn.size() <= 40) return drawn;
    }
  }

 private:
  int below(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }

  std::string operand(int depth) {
    static constexpr const char* kNumbers[] = {"2",   "3",   "9",   "10",  "12", "0.5",
                                               ".25", "0.1", "1.5", "100", "0",  "7.75"};
    const int kind = below(depth < 2 ? 10 : 7);
    if (kind < 3) return "x";
    if (kind < 5) return std::to_string(1 + below(9));
    if (kind < 7) return kNumbers[below(static_cast<int>(std::size(kNumbers)))];
    std::string group = kind < 9 ? "(" : "(-";
    group += expression(depth + 1, kind < 9);
    group += ")";
    return group;
  }

  // A leading "-" only where signed allows it ("--" is not in the language).
  std::string expression(int depth, bool signed_start = true) {
    static constexpr char kOperators[] = {'+', '-', '*', '/'};
    std::string out = signed_start && below(8) == 0 ? "-" : "";
    out += operand(depth);
    const int more = below(depth == 0 ? 5 : 3);
    for (int i = 0; i < more; ++i) {
      out += kOperators[below(4)];
      out += operand(depth);
    }
    return out;
  }

  std::mt19937& random_;
};

constexpr char kVariables[] = {'W', 'X', 'Y', 'Z'};
constexpr char kComparisons[] = {'=', '>', '<', '!'};

void set(Instruction& in, char kind, char target, char comparison, char input,
         const std::string& text, int32_t jump_target) {
  in = Instruction{};
  in.kind = kind;
  in.target = target;
  in.comparison = comparison;
  in.input = input;
  std::strncpy(in.expression, text.c_str(), kExpressionChars - 1);
  in.jump_target = jump_target;
}

// A random organism of the test's own: mostly jumps, many of them backwards
// or to themselves; every third one holds a loop that counts in one
// register (W, X, Y and Z in turn) up or down to a bound, with random
// instructions around it.
uint32_t draw_organism(std::mt19937& random, int trial, Instruction* instructions) {
  TextDrawer texts(random);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  auto any_variable = [&] { return kVariables[below(4)]; };
  auto any_comparison = [&] { return kComparisons[below(4)]; };
  const auto count = static_cast<uint32_t>(1 + below(12));
  for (uint32_t i = 1; i <= count; ++i) {
    const char kind = below(10) < 7 ? 'I' : 'S';
    int32_t target = below(static_cast<int>(count) + 2);
    if (below(3) == 0) target = static_cast<int32_t>(1 + below(static_cast<int>(i)));  // back
    set(instructions[i], kind, any_variable(), any_comparison(), any_variable(), texts.text(),
        target);
  }
  if (trial % 3 != 0 || count < 3) return count;
  // The loop: start the counter, a body, the step and the test that jumps
  // back to the body.
  static constexpr const char* kUp[] = {"x+1", "x+2", "x+0.5", "x+0.1", "1+x", "x*2", "x+.25"};
  static constexpr const char* kDown[] = {"x-1", "x-3", "x-0.5", "x/2", "x-0.1"};
  static constexpr const char* kBounds[] = {"5", "10", "20", "7.5", "33", "x*0+12", "1"};
  const char counter = kVariables[(trial / 3) % 4];
  const bool up = below(2) == 0;
  const auto first = static_cast<uint32_t>(1 + below(static_cast<int>(count) - 2));
  const uint32_t step =
      first + 1 + static_cast<uint32_t>(below(static_cast<int>(count - first) - 1));
  const uint32_t test = step + 1;
  const std::string start = up ? std::to_string(below(4)) : std::to_string(10 + below(30));
  set(instructions[first], 'S', counter, '=', any_variable(), start, 0);
  set(instructions[step], 'S', counter, '=', counter,
      up ? kUp[below(static_cast<int>(std::size(kUp)))]
         : kDown[below(static_cast<int>(std::size(kDown)))],
      0);
  const char comparison = below(4) == 0 ? '!' : (up ? '<' : '>');
  const std::string bound = up ? kBounds[below(static_cast<int>(std::size(kBounds)))] : "0.5";
  set(instructions[test], 'I', counter, comparison, any_variable(), bound,
      static_cast<int32_t>(first + 1 +
                           static_cast<uint32_t>(below(static_cast<int>(step - first)))));
  return count;
}

// The traced run: run_program told every step, which runs fetch by fetch
// without the shortcut for repeated states.
struct TracedRun : OrganismProgram {
  uint64_t steps = 0;
  void step(uint64_t, int64_t, float, const float*, bool) { ++steps; }
  void end(RunEnd, uint64_t, int64_t, float) {}
};

// The organism's instructions 1 to count under cycle_limit, for every input:
// the result and failure of every path equal the plain run's, and so do the
// executed flags each path leaves.
struct Checker {
  std::unique_ptr<Organism> organism = std::make_unique<Organism>();
  std::unique_ptr<Organism> traced = std::make_unique<Organism>();
  std::unique_ptr<CompiledProgram> program = std::make_unique<CompiledProgram>();
  uint64_t runs = 0;
  uint64_t failed_at_limit = 0;
  uint64_t ended_normally = 0;

  void check(const Instruction* instructions, uint32_t count, uint32_t cycle_limit,
             const std::vector<float>& inputs, const std::string& where) {
    for (uint32_t i = 0; i <= count; ++i) organism->instructions[i] = instructions[i];
    organism->count = count;
    organism->cycle_limit = cycle_limit;
    compile_all(*organism);
    for (uint32_t i = 1; i <= count; ++i) organism->instructions[i].executed = 0;
    *traced = *organism;
    program->load(organism->instructions, count, cycle_limit);
    std::vector<uint8_t> flags(count + 1, 0);
    for (const float input : inputs) {
      const plain::Run expected = plain::run(instructions, count, cycle_limit, input, flags);
      const float by_interpreter = run_organism(*organism, input);
      const float by_program = program->run(input);
      TracedRun run{{*traced}};
      const float by_trace = run_program(run, input);
      ASSERT_EQ(bits(by_interpreter), bits(expected.result))
          << where << " input " << input << ": interpreter " << by_interpreter << ", plain "
          << expected.result << " after " << expected.fetches << " fetches";
      ASSERT_EQ(bits(by_program), bits(expected.result))
          << where << " input " << input << ": compiled program";
      ASSERT_EQ(bits(by_trace), bits(expected.result)) << where << " input " << input << ": trace";
      ++runs;
      if (expected.failed && expected.fetches > cycle_limit) ++failed_at_limit;
      if (!expected.failed) ++ended_normally;
    }
    for (uint32_t j = 1; j <= count; ++j) {
      ASSERT_EQ(organism->instructions[j].executed, flags[j]) << where << " flag " << j;
      ASSERT_EQ(program->flags()[j], flags[j]) << where << " program flag " << j;
      ASSERT_EQ(traced->instructions[j].executed, flags[j]) << where << " traced flag " << j;
    }
  }

  // The same organism under the cycle limit that lets the run of input end
  // exactly at its last fetch, and one less: the one succeeds, the other
  // fails at the limit.
  void check_at_the_edge(const Instruction* instructions, uint32_t count, float input,
                         const std::string& where) {
    std::vector<uint8_t> flags(count + 1, 0);
    const plain::Run free_run = plain::run(instructions, count, 20000, input, flags);
    if (free_run.failed || free_run.fetches == 0) return;
    const auto fetches = static_cast<uint32_t>(free_run.fetches);
    check(instructions, count, fetches, {input}, where + " at its own length");
    check(instructions, count, fetches - 1, {input}, where + " one short");
  }
};

// Inputs: a range of integers X, as the search runs them, and a few other
// floats as a trace may give them.
std::vector<float> draw_inputs(std::mt19937& random) {
  std::vector<float> inputs;
  const int xini = static_cast<int>(random() % 50) - 5;
  const int xfin = xini + static_cast<int>(random() % 6);
  for (int x = xini; x <= xfin; ++x) inputs.push_back(static_cast<float>(x));
  static constexpr float kOthers[] = {-0.0f, 0.5f, -2.25f, 1e20f, 16777216.0f, 9999998.0f};
  inputs.push_back(kOthers[random() % std::size(kOthers)]);
  return inputs;
}

uint32_t draw_cycle_limit(std::mt19937& random) {
  switch (random() % 6) {
    case 0:
      return static_cast<uint32_t>(random() % 4);  // 0 to 3
    case 1:
    case 2:
      return 4 + static_cast<uint32_t>(random() % 40);
    case 3:
    case 4:
      return 44 + static_cast<uint32_t>(random() % 300);
    default:
      return 1000 + static_cast<uint32_t>(random() % 4000);
  }
}

TEST(PlainInterpreter, EveryRunningPathAgreesOnOrganismsOfTheTestsOwn) {
  std::mt19937 random(20240611);
  Checker checker;
  Instruction instructions[kInstructionSlots];
  for (int trial = 0; trial < 4000; ++trial) {
    const uint32_t count = draw_organism(random, trial, instructions);
    const std::string where = "trial " + std::to_string(trial);
    checker.check(instructions, count, draw_cycle_limit(random), draw_inputs(random), where);
    if (trial % 3 == 0) {
      checker.check_at_the_edge(instructions, count, static_cast<float>(random() % 20), where);
    }
    if (::testing::Test::HasFatalFailure()) return;
  }
  // The draws reach both ends: runs that end and runs stopped by the limit.
  EXPECT_GT(checker.ended_normally, checker.runs / 10);
  EXPECT_GT(checker.failed_at_limit, checker.runs / 10);
}

// The program's own generators, with a high share of conditionals and
// sizes up to the largest organism.
TEST(PlainInterpreter, EveryRunningPathAgreesOnGeneratedOrganisms) {
  GenerationParameters p;
  p.iPosW = 25;
  p.iPosX = 25;
  p.iPosY = 25;
  p.iPosIg = 25;
  p.iPosMay = 25;
  p.iPosMen = 25;
  p.iPosibIf = 90;
  p.iLongExpr = 4;
  p.iPosibX = 40;
  p.iPosibN = 40;
  auto generated = std::make_unique<Organism>();
  ASSERT_EQ(build_possibility_table(generated->generator.table, p.iPosibN, p.iPosibX, 20), 1);
  RandomSource source;
  source.seed(77);
  std::mt19937 random(5);
  Checker checker;
  for (int trial = 0; trial < 2500; ++trial) {
    const auto count = static_cast<uint32_t>(1 + source.below(trial % 10 == 0 ? 66 : 14));
    generate_organism(*generated, count, p, source);
    // Some mutations, as the search makes them, so that texts and fields
    // change between runs of one slot.
    for (int m = 0; m < 3; ++m) {
      const int index = 1 + source.below(static_cast<int>(generated->count));
      mutate_instruction(*generated, index, generated->count, p.iLongExpr, p.iPosibX, p.iPosibN,
                         source);
    }
    const std::string where = "generated " + std::to_string(trial);
    checker.check(generated->instructions, generated->count, draw_cycle_limit(random),
                  draw_inputs(random), where);
    if (trial % 4 == 0) {
      checker.check_at_the_edge(generated->instructions, generated->count,
                                static_cast<float>(random() % 12), where);
    }
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(checker.ended_normally, checker.runs / 20);
  EXPECT_GT(checker.failed_at_limit, checker.runs / 20);
}

// Expressions alone: the compiled record (value and error flag), its compact
// form and the compact form built straight from the text, at ordinary and
// extreme values of x.
TEST(PlainInterpreter, EveryEvaluationPathAgreesWithThePlainEvaluator) {
  std::mt19937 random(99);
  TextDrawer texts(random);
  auto record = std::make_unique<CompiledExpression>();
  auto direct = std::make_unique<CompactForm>();
  const float kInputs[] = {0.0f,
                           -0.0f,
                           1.0f,
                           -3.0f,
                           0.1f,
                           7.0f,
                           1e30f,
                           -1e-30f,
                           16777216.0f,
                           std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::denorm_min()};
  int failures = 0;
  int checked = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const std::string text = texts.text();
    char buffer[kExpressionChars] = {};
    std::strncpy(buffer, text.c_str(), kExpressionChars - 1);
    compile_expression(*record, buffer, 0.0f, 0.0f);
    const bool built = build_compact_directly(*direct, text.c_str());
    for (const float x : kInputs) {
      const plain::Value expected = plain::evaluate(text, x, 0.0f);
      const float got = evaluate_expression(*record, x, 0.0f);
      ASSERT_EQ(bits(got), bits(expected.value)) << "'" << text << "' at " << x;
      ASSERT_EQ(record->error != 0, expected.divided_by_zero) << "'" << text << "' at " << x;
      bool failed = false;
      const float compact = evaluate_compact(record->compact, x, 0.0f, failed);
      ASSERT_EQ(bits(compact), bits(expected.value)) << "'" << text << "' compact at " << x;
      ASSERT_EQ(failed, expected.divided_by_zero) << "'" << text << "' compact at " << x;
      if (built) {
        failed = false;
        const float straight = evaluate_compact(*direct, x, 0.0f, failed);
        ASSERT_EQ(bits(straight), bits(expected.value)) << "'" << text << "' direct at " << x;
        ASSERT_EQ(failed, expected.divided_by_zero) << "'" << text << "' direct at " << x;
      }
      failures += expected.divided_by_zero ? 1 : 0;
      ++checked;
    }
  }
  EXPECT_GT(failures, checked / 50);
}

// The plain evaluator itself, on values worked by hand.
TEST(PlainInterpreter, ThePlainEvaluatorGivesTheValuesWorkedByHand) {
  struct Case {
    const char* text;
    float x;
    float value;
    bool divided_by_zero;
  };
  const Case cases[] = {
      {"x*x+1", 3, 10, false},
      {"(x+2)*3", 1, 9, false},
      {"-x+4", 1, 3, false},
      {"x/0", 5, 0, true},
      {"2*3/4", 0, 1.5f, false},
      {"6/3/2", 0, 1, false},
      {"1-2-3", 0, -4, false},
      {"2-3*4+5", 0, -5, false},
      {"((x+1)*(x-1))/2", 3, 4, false},
      {"x-(2-(x+1))", 3, 5, false},
      {"x/3", 1, 1.0f / 3.0f, false},
      {"x+1-x", 16777216.0f, 1, false},
      {"x*x/x", 1e30f, 1e30f, false},
      {"1/(x-x)", 2, 0, true},
      {"X * 2", 4, 8, false},
  };
  for (const Case& c : cases) {
    const plain::Value got = plain::evaluate(c.text, c.x, 0.0f);
    EXPECT_EQ(bits(got.value), bits(c.value)) << c.text;
    EXPECT_EQ(got.divided_by_zero, c.divided_by_zero) << c.text;
  }
}

}  // namespace
}  // namespace ondara
