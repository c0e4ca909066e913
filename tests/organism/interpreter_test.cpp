/*
 * Checks the interpreter by running small hand-written programs and comparing the returned value
 * and the executed flags. Table cases are loaded into an organism, compiled under the full line
 * count, then run under the count and cycle limit of the case. Further tests probe comparisons one
 * float away from equality and repeated runs on one organism. The last test generates random
 * programs and holds the interpreter against a plain fetch-by-fetch run defined here, which also
 * reports whether the cycle limit ended it. Compilation must come before either kind of run, since
 * both work from the compiled records.
 */
#include "organism/interpreter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "expression/expression_evaluator.h"
#include "organism/instruction_generator.h"

namespace ondara {
namespace {

// One instruction written as kind, target, comparison, input, expression and
// jump target.
struct Line {
  char kind, target, comparison, input;
  // Null in the lines a case leaves out, because aggregate initialisation zeroes them; load()
  // stops at the first such line.
  const char* expression;
  int32_t jump_target;
};

constexpr int kMaxLines = 4;

struct RunCase {
  const char* name;
  // May be smaller than the number of lines given, or 0; the lines above it must then never be
  // fetched.
  uint32_t count;
  uint32_t cycle_limit;
  Line lines[kMaxLines];
  float input;
  float expected;     // kFailureValue for a failed run
  const char* flags;  // executed flags of instructions 1 to 4 afterwards
};

// Loads the lines into a fresh organism (all four, whatever the count, so
// that stale lines above the count are present) and compiles them.
std::unique_ptr<Organism> load(const RunCase& c) {
  // Each call builds a new organism, so flags set by one case cannot leak into the next.
  auto organism = std::make_unique<Organism>();
  for (int i = 0; i < kMaxLines; ++i) {
    const Line& line = c.lines[i];
    Instruction& in = organism->instructions[i + 1];
    if (line.expression == nullptr) break;
    in.kind = line.kind;
    in.target = line.target;
    in.comparison = line.comparison;
    in.input = line.input;
    std::strcpy(in.expression, line.expression);
    in.jump_target = line.jump_target;
  }
  // compile_all covers 1 to count only, so the count is raised while compiling and set to the
  // case's own value afterwards.
  organism->count = kMaxLines;
  compile_all(*organism);
  organism->count = c.count;
  organism->cycle_limit = c.cycle_limit;
  return organism;
}

// One digit per instruction in order, so "1010" means that 1 and 3 were fetched and 2 and 4 were
// not.
std::string flags_of(const Organism& organism) {
  std::string flags;
  for (int i = 1; i <= kMaxLines; ++i)
    flags += static_cast<char>('0' + organism.instructions[i].executed);
  return flags;
}

// Results can be traced by hand. For "exactly the cycle limit", X = 4 gives Y = 5, then 10, then 7
// in three fetches. In "W and Z start at 0", Y is 2 when the second line runs, yet the result is 5
// and not 7: the y of an expression reads 0, not the variable Y. In the counting loop that
// succeeds, W climbs to 9, where 9 < 9 fails, after 18 fetches, and the nineteenth copies W to Y.
const RunCase kCases[] = {
    {"count 0 returns 0 and fetches nothing",
     0,
     10,
     {{'S', 'Y', '=', 'X', "x+1", 0}},
     4,
     0,
     "0000"},
    {"cycle limit 0 fails at the first fetch",
     1,
     0,
     {{'S', 'Y', '=', 'X', "x+1", 0}},
     4,
     kFailureValue,
     "1000"},
    {"exactly the cycle limit succeeds",
     3,
     3,
     {{'S', 'Y', '=', 'X', "x+1", 0},
      {'S', 'Y', '=', 'Y', "x*2", 0},
      {'S', 'Y', '=', 'Y', "x-3", 0}},
     4,
     7,
     "1110"},
    {"one fetch beyond the limit fails with its flag set",
     3,
     2,
     {{'S', 'Y', '=', 'X', "x+1", 0},
      {'S', 'Y', '=', 'Y', "x*2", 0},
      {'S', 'Y', '=', 'Y', "x-3", 0}},
     4,
     kFailureValue,
     "1110"},
    {"9999999 fails", 1, 5, {{'S', 'Y', '=', 'X', "x", 0}}, 9999999, kFailureValue, "1000"},
    {"-9999999 fails", 1, 5, {{'S', 'Y', '=', 'X', "x", 0}}, -9999999, kFailureValue, "1000"},
    {"9999998 is fine", 1, 5, {{'S', 'Y', '=', 'X', "x", 0}}, 9999998, 9999998, "1000"},
    {"-9999998 is fine", 1, 5, {{'S', 'Y', '=', 'X', "x", 0}}, -9999998, -9999998, "1000"},
    {"a bound reached inside an I fails too",
     1,
     5,
     {{'I', 'Y', '=', 'X', "x*1", 0}},
     9999999,
     kFailureValue,
     "1000"},
    {"NaN fails (inf - inf)",
     1,
     5,
     {{'S', 'Y', '=', 'X', "x*x-x*x", 0}},
     1e30f,
     kFailureValue,
     "1000"},
    {"division by zero in an I fails",
     2,
     5,
     {{'I', 'Y', '=', 'X', "1/x", 0}, {'S', 'Y', '=', 'X', "7", 0}},
     0,
     kFailureValue,
     "1000"},
    {"I on Y = 0 with jump 0 ends after one fetch",
     2,
     5,
     {{'I', 'Y', '=', 'X', "x-x", 0}, {'S', 'Y', '=', 'X', "7", 0}},
     5,
     0,
     "1000"},
    {"jump above the count ends normally",
     3,
     5,
     {{'S', 'Y', '=', 'X', "3", 0}, {'I', 'Y', '=', 'X', "3", 9}, {'S', 'Y', '=', 'X', "7", 0}},
     1,
     3,
     "1100"},
    {"negative jump target ends normally",
     2,
     5,
     {{'S', 'Y', '=', 'X', "3", 0}, {'I', 'Y', '=', 'X', "3", -4}},
     1,
     3,
     "1100"},
    {"assignment to X is read later",
     2,
     5,
     {{'S', 'X', '=', 'X', "x*2", 0}, {'S', 'Y', '=', 'X', "x+1", 0}},
     3,
     7,
     "1100"},
    {"W and Z start at 0",
     2,
     5,
     {{'S', 'Y', '=', 'W', "x+2", 0}, {'S', 'Y', '=', 'Z', "x+y+5", 0}},
     9,
     5,
     "1100"},
    {"an S ignores comparison and jump target", 1, 5, {{'S', 'Y', '=', 'X', "x", 1}}, 2, 2, "1000"},
    {"a taken jump to itself runs into the limit",
     1,
     50,
     {{'I', 'Y', '=', 'Y', "x", 1}},
     2,
     kFailureValue,
     "1000"},
    {"a kind other than S jumps",
     2,
     5,
     {{'Q', 'Y', '=', 'X', "x-x", 0}, {'S', 'Y', '=', 'X', "7", 0}},
     5,
     0,
     "1000"},
    {"a loop whose state comes back fails, leaving the flags of the loop and before",
     4,
     1000,
     {{'S', 'W', '=', 'X', "x+1", 0},
      {'S', 'Z', '=', 'W', "x-x", 0},
      {'I', 'Z', '=', 'Z', "x", 2},
      {'S', 'Y', '=', 'X', "7", 0}},
     3,
     kFailureValue,
     "1110"},
    {"a counting loop that never repeats a state runs into the limit",
     2,
     100,
     {{'S', 'W', '=', 'W', "x+1", 0}, {'I', 'W', '>', 'X', "x-x", 1}},
     1,
     kFailureValue,
     "1100"},
    {"a counting loop that ends before the limit succeeds",
     3,
     100,
     {{'S', 'W', '=', 'W', "x+1", 0}, {'I', 'W', '<', 'X', "9", 1}, {'S', 'Y', '=', 'W', "x", 0}},
     1,
     9,
     "1110"},
    {"a jump back loops until the test fails",
     3,
     30,
     {{'S', 'Y', '=', 'Y', "x+1", 0}, {'I', 'Y', '<', 'X', "x", 1}, {'S', 'W', '=', 'X', "x", 0}},
     4,
     4,
     "1110"},
};

TEST(RunOrganism, EdgeCases) {
  for (const RunCase& c : kCases) {
    auto organism = load(c);
    const float result = run_organism(*organism, c.input);
    EXPECT_EQ(result, c.expected) << c.name;
    EXPECT_EQ(flags_of(*organism), c.flags) << c.name;
  }
}

// Y = 5, then "if Y <cmp> X goto 9" (past the count), else Y = 1: the result
// tells whether the jump was taken for X just below, at and just above 5.
TEST(RunOrganism, ComparisonsAreExact) {
  struct Row {
    char comparison;
    bool taken_below, taken_equal, taken_above;
  };
  // Y stays on the left of the comparison: for '>' and X just below 5, 5 > X holds, the jump to 9
  // leaves the program and Y remains 5.
  const Row rows[] = {
      {'=', false, true, false},
      {'>', true, false, false},  // Y = 5 > X
      {'<', false, false, true},
      {'!', true, false, true},
  };
  // The neighbouring floats differ from 5 by about 4.8e-7, so a comparison with a tolerance would
  // treat them as equal and fail the '=' and '!' rows.
  const float below = std::nextafter(5.0f, 4.0f);
  const float above = std::nextafter(5.0f, 6.0f);
  for (const Row& row : rows) {
    // Input, expected value and flags are placeholders here; load() does not read them.
    RunCase c = {"comparison",
                 3,
                 5,
                 {{'S', 'Y', '=', 'X', "5", 0},
                  {'I', 'Y', row.comparison, 'X', "x", 9},
                  {'S', 'Y', '=', 'X', "1", 0}},
                 0,
                 0,
                 ""};
    auto organism = load(c);
    const float inputs[] = {below, 5.0f, above};
    const bool taken[] = {row.taken_below, row.taken_equal, row.taken_above};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(run_organism(*organism, inputs[i]), taken[i] ? 5.0f : 1.0f)
          << row.comparison << " at " << inputs[i];
    }
  }
}

// The flags add up over runs and no run clears them; the result depends on
// the input alone.
TEST(RunOrganism, FlagsAccumulateAndRunsAreIndependent) {
  RunCase c = {
      "accumulate",
      3,
      10,
      {{'I', 'X', '>', 'X', "3", 3}, {'S', 'Y', '=', 'X', "x*x", 0}, {'S', 'Z', '=', 'X', "x", 0}},
      0,
      0,
      ""};
  auto organism = load(c);
  EXPECT_EQ(run_organism(*organism, 5), 0.0f);  // 5 > 3: straight to 3
  EXPECT_EQ(flags_of(*organism), "1010");
  // 2 > 3 fails, so instruction 2 runs and sets Y to 4; its flag joins the two left by the first
  // run.
  EXPECT_EQ(run_organism(*organism, 2), 4.0f);
  EXPECT_EQ(flags_of(*organism), "1110");
  EXPECT_EQ(run_organism(*organism, 2), 4.0f);
}

// The run exactly as described, fetch by fetch to the cycle limit, as the
// yardstick for the interpreter's shortcuts.
// at_limit tells whether the run ended at the cycle limit.
float literal_run(Organism& organism, float input, bool& at_limit) {
  at_limit = false;
  // Registers in the order W, X, Y, Z; the input starts in X and the others at 0.
  float reg[4] = {0.0f, input, 0.0f, 0.0f};
  // 'W' to 'Z' map to 0 to 3; the mask keeps any other character inside the array.
  auto index = [](char code) { return (code - 'W') & 3; };
  uint64_t cycles = 0;
  int64_t pc = 1;
  while (pc <= organism.count) {
    Instruction& in = organism.instructions[pc];
    // Counting and flagging come before the limit test, so the fetch that exceeds the limit still
    // leaves its flag: with limit 2, the third fetch is marked and then fails.
    ++cycles;
    in.executed = 1;
    if (cycles > organism.cycle_limit) {
      at_limit = true;
      return kFailureValue;
    }
    CompiledExpression& compiled = organism.compiled[pc];
    const float e = evaluate_expression(compiled, reg[index(in.input)], 0.0f);
    // NaN compares false with both bounds and needs its own test. The bounds themselves fail,
    // while 9999998, which a float holds exactly, passes.
    if (compiled.error != 0 || e >= 9999999.0f || e <= -9999999.0f || std::isnan(e))
      return kFailureValue;
    // Only 'S' assigns; any other kind is treated as a conditional jump.
    if (in.kind == 'S') {
      reg[index(in.target)] = e;
      ++pc;
      continue;
    }
    const float v = reg[index(in.target)];
    const bool taken = (in.comparison == '=' && v == e) || (in.comparison == '>' && v > e) ||
                       (in.comparison == '<' && v < e) || (in.comparison == '!' && v != e);
    // A target above the count ends the loop through its condition.
    pc = taken ? in.jump_target : pc + 1;
    // 0 would satisfy the loop condition and fetch instruction 0, so it has to end the run here.
    if (pc == 0) break;
  }
  return reg[2];
}

// Random organisms rich in jumps, under several cycle limits: every result
// and every flag equals the literal run's. Many of these runs loop, most of
// them through a repeated state, so the shortcut is exercised throughout.
TEST(RunOrganism, AgreesWithTheLiteralRunOnRandomOrganisms) {
  // The shares leave 20 of 100 for Z and 20 for '!', and the high iPosibIf makes jumps frequent.
  GenerationParameters p;
  p.iPosW = 30;
  p.iPosX = 30;
  p.iPosY = 20;
  p.iPosIg = 30;
  p.iPosMay = 25;
  p.iPosMen = 25;
  p.iPosibIf = 60;
  p.iLongExpr = 3;
  p.iPosibX = 40;
  p.iPosibN = 40;
  auto organism = std::make_unique<Organism>();
  auto literal = std::make_unique<Organism>();
  ASSERT_EQ(build_possibility_table(organism->generator.table, p.iPosibN, p.iPosibX, 20), 1);
  RandomSource random;
  random.seed(4711);
  // Small limits test the cut-off itself; 200 and 1000 leave room for loops. Each limit serves 600
  // of the 3000 trials.
  const uint32_t limits[] = {0, 1, 6, 200, 1000};
  int at_limit_runs = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    generate_organism(*organism, 1 + static_cast<uint32_t>(random.below(12)), p, random);
    organism->cycle_limit = limits[trial % 5];
    compile_all(*organism);
    *literal = *organism;
    // Both organisms keep their flags across the 15 inputs, so the comparison after this loop
    // covers the accumulated flags of the trial.
    for (int x = -2; x <= 12; ++x) {
      const float fast = run_organism(*organism, static_cast<float>(x));
      bool at_limit = false;
      const float slow = literal_run(*literal, static_cast<float>(x), at_limit);
      // Comparing bits also tells 0 from -0, which == would accept as equal.
      ASSERT_EQ(std::bit_cast<uint32_t>(fast), std::bit_cast<uint32_t>(slow))
          << "trial " << trial << " x " << x;
      // Short limits are left out because they also cut off programs that would end by themselves.
      if (at_limit && organism->cycle_limit >= 200) ++at_limit_runs;
    }
    for (uint32_t j = 1; j <= organism->count; ++j)
      ASSERT_EQ(organism->instructions[j].executed, literal->instructions[j].executed)
          << "trial " << trial << " instruction " << j;
  }
  // Guards against a quiet pass: if the generated programs seldom ran into a long limit, agreement
  // would say little about loops.
  EXPECT_GT(at_limit_runs, 1000);
}

}  // namespace
}  // namespace ondara
