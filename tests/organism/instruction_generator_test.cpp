#include "organism/instruction_generator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "support/instruction_maker.h"

namespace ondara {
namespace {

using testing::make_instruction;

// Shares close to a drawn configuration of the reference runs.
GenerationParameters typical_parameters() {
  GenerationParameters p;
  p.iPosW = 25;
  p.iPosX = 58;
  p.iPosY = 5;
  p.iPosIg = 30;
  p.iPosMay = 9;
  p.iPosMen = 16;
  p.iPosibIf = 40;
  p.iLongExpr = 4;
  p.iPosibX = 22;
  p.iPosibN = 68;
  return p;
}

// An organism with the table for the given parameters (parentheses take the
// rest of 100).
std::unique_ptr<Organism> make_organism(const GenerationParameters& p) {
  auto organism = std::make_unique<Organism>();
  EXPECT_EQ(build_possibility_table(organism->generator.table, p.iPosibN, p.iPosibX,
                                    100 - p.iPosibN - p.iPosibX),
            1);
  return organism;
}

bool same_instruction(const Instruction& a, const Instruction& b) {
  return a.executed == b.executed && a.kind == b.kind && a.target == b.target &&
         a.comparison == b.comparison && a.input == b.input &&
         std::strcmp(a.expression, b.expression) == 0 && a.jump_target == b.jump_target;
}

std::string describe(const Instruction& i) {
  return std::string(1, i.kind) + i.target + i.comparison + i.input + " " + i.expression + " -> " +
         std::to_string(i.jump_target) + " flag " + std::to_string(i.executed);
}

// Instructions worked out by hand from the first values after seed 1 (41,
// 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962: the known vector of
// the random source's tests). With iLongExpr 0 the expression takes four
// draws: the first operand (entry v % 100 of the table), the closing
// parenthesis (v % 100), the operator (v % 4 of + - * /) and the last operand
// (entry v % 90, the x and digit entries). The table of iPosibX 22 and
// iPosibN 68 holds x at 0..21 and the digits 1..9 in turn from 22, so entry
// 34 is '4' and entry 64 is '7'.
TEST(GenerateInstruction, WorkedExamplesFromTheSeedOneStream) {
  struct Example {
    const char* what;
    int32_t w, x, y, posib_if;
    int index;
    uint32_t count;
    Instruction expected;
    int draws;
  };
  const Example examples[] = {
      // Target: 41 -> 42%, above W 25, within W + X 83: X. Comparison: 18467
      // -> 68%, above = > < (30 + 9 + 16): "!". Expression: 6334 % 100 = 34
      // '4'; 26500 % 100 = 0 is x, no ")"; 19169 % 4 = 1 "-"; 15724 % 90 = 64
      // '7'. Input: 11478 -> 79%: X, the target, so the kind is S and drawn
      // not. Jump: 29358 % 11 = 10.
      {"assignment", 25, 58, 5, 40, 3, 10, make_instruction(0, 'S', 'X', '!', 'X', "4-7", 10), 8},
      // The same, at index 10: 10 is redrawn, 26962 % 11 = 1.
      {"jump redrawn", 25, 58, 5, 40, 10, 10, make_instruction(0, 'S', 'X', '!', 'X', "4-7", 1), 9},
      // Shares W 25, X 30, Y 10: target 42% X, input 79% above 65: Z. Input
      // and target differ: 29358 -> 59% is within iPosibIf 60: I. Jump:
      // 26962 % 11 = 1.
      {"conditional", 25, 30, 10, 60, 3, 10, make_instruction(0, 'I', 'X', '!', 'Z', "4-7", 1), 9},
      // As before with iPosibIf 58: 59% is above it, S.
      {"kind drawn, S", 25, 30, 10, 58, 3, 10, make_instruction(0, 'S', 'X', '!', 'Z', "4-7", 1),
       9},
  };
  for (const Example& e : examples) {
    GenerationParameters p = typical_parameters();
    p.iPosW = e.w;
    p.iPosX = e.x;
    p.iPosY = e.y;
    p.iPosIg = 30;
    p.iPosMay = 9;
    p.iPosMen = 16;
    p.iPosibIf = e.posib_if;
    p.iLongExpr = 0;
    p.iPosibX = 22;
    p.iPosibN = 68;
    auto organism = make_organism(p);
    organism->instructions[e.index].executed = 1;
    RandomSource random;
    random.seed(1);
    generate_instruction(*organism, e.index, e.count, p, random);
    const Instruction& got = organism->instructions[e.index];
    EXPECT_TRUE(same_instruction(got, e.expected))
        << e.what << ": " << describe(got) << " instead of " << describe(e.expected);
    RandomSource after;
    after.seed(1);
    for (int i = 0; i < e.draws; ++i) after.next();
    EXPECT_EQ(random.state(), after.state()) << e.what << ": not " << e.draws << " draws";
  }
}

// Properties that follow from the shares alone, for many seeds.
TEST(GenerateInstruction, SharesDecideVariablesComparisonsAndKinds) {
  struct Case {
    const char* name;
    GenerationParameters p;
  };
  Case cases[4] = {{"all W", typical_parameters()},
                   {"all zero shares", typical_parameters()},
                   {"no if", typical_parameters()},
                   {"always if", typical_parameters()}};
  cases[0].p.iPosW = 100;
  cases[1].p.iPosW = cases[1].p.iPosX = cases[1].p.iPosY = 0;
  cases[1].p.iPosIg = cases[1].p.iPosMay = cases[1].p.iPosMen = 0;
  cases[2].p.iPosibIf = 0;
  cases[3].p.iPosibIf = 100;
  for (const Case& c : cases) {
    auto organism = make_organism(c.p);
    RandomSource random;
    random.seed(2024);
    generate_organism(*organism, 66, c.p, random);
    int conditionals = 0;
    for (int i = 1; i <= 66; ++i) {
      const Instruction& in = organism->instructions[i];
      SCOPED_TRACE(std::string(c.name) + ": " + describe(in));
      ASSERT_NE(in.jump_target, i);
      ASSERT_GE(in.jump_target, 0);
      ASSERT_LE(in.jump_target, 66);
      ASSERT_TRUE(in.input != in.target || in.kind == 'S');
      conditionals += in.kind == 'I';
      if (c.p.iPosW == 100) {
        ASSERT_EQ(in.target, 'W');
        ASSERT_EQ(in.input, 'W');
      }
      if (c.p.iPosW + c.p.iPosX + c.p.iPosY == 0) {
        ASSERT_EQ(in.target, 'Z');
        ASSERT_EQ(in.input, 'Z');
        ASSERT_EQ(in.comparison, '!');
        ASSERT_EQ(in.kind, 'S');
      }
      ASSERT_TRUE(c.p.iPosibIf != 0 || in.kind == 'S');
      ASSERT_TRUE(c.p.iPosibIf != 100 || in.input == in.target || in.kind == 'I');
    }
    EXPECT_TRUE(c.p.iPosibIf != 100 || conditionals > 0);
  }
}

TEST(GenerateInstruction, CountOneAlwaysStops) {
  const GenerationParameters p = typical_parameters();
  auto organism = make_organism(p);
  for (uint32_t seed = 1; seed <= 500; ++seed) {
    RandomSource random;
    random.seed(seed);
    organism->instructions[1].jump_target = 7;
    generate_instruction(*organism, 1, 1, p, random);
    ASSERT_EQ(organism->instructions[1].jump_target, 0) << seed;
  }
}

TEST(GenerateOrganism, FillsOneToCountAndLeavesTheRest) {
  const GenerationParameters p = typical_parameters();
  auto organism = make_organism(p);
  for (int i = 1; i <= 66; ++i) std::strcpy(organism->instructions[i].expression, "stale");

  RandomSource random;
  random.seed(7);
  generate_organism(*organism, 0, p, random);
  EXPECT_EQ(organism->count, 0u);
  EXPECT_STREQ(organism->instructions[1].expression, "stale");
  EXPECT_EQ(random.state(), 7u);  // nothing drawn

  generate_organism(*organism, 5, p, random);
  EXPECT_EQ(organism->count, 5u);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_STRNE(organism->instructions[i].expression, "stale") << i;
    EXPECT_LE(organism->instructions[i].jump_target, 5);
  }
  EXPECT_STREQ(organism->instructions[6].expression, "stale");

  // The same draws as generating 1 to count one after the other.
  auto again = make_organism(p);
  RandomSource first, second;
  first.seed(11);
  second.seed(11);
  generate_organism(*organism, 9, p, first);
  for (int i = 1; i <= 9; ++i) generate_instruction(*again, i, 9, p, second);
  for (int i = 1; i <= 9; ++i) {
    EXPECT_TRUE(same_instruction(organism->instructions[i], again->instructions[i])) << i;
  }
  EXPECT_EQ(first.state(), second.state());
}

TEST(GenerationParameters, TakesTheSharesFromTheParameterSet) {
  ParameterSet set;
  set.iPosW = 1;
  set.iPosX = 2;
  set.iPosY = 3;
  set.iPosZ = 94;
  set.iPosIg = 4;
  set.iPosMay = 5;
  set.iPosMen = 6;
  set.iPosDif = 85;
  set.iPosibIf = 7;
  set.iPosibSet = 93;
  set.iLongExpr = 8;
  set.iPosibX = 9;
  set.iPosibN = 10;
  const GenerationParameters p = generation_parameters(set);
  const int32_t got[] = {p.iPosW,   p.iPosX,    p.iPosY,     p.iPosIg,  p.iPosMay,
                         p.iPosMen, p.iPosibIf, p.iLongExpr, p.iPosibX, p.iPosibN};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], i + 1);
}

// An "I" instruction with every field set; the mutation tests start from it.
Instruction conditional() {
  Instruction in;
  in.executed = 1;
  in.kind = 'I';
  in.target = 'Y';
  in.comparison = '<';
  in.input = 'X';
  std::strcpy(in.expression, "x+1");
  in.jump_target = 0;
  return in;
}

// Seed 3 starts the stream with 48: 48 % 4 = 0 and 48 % 6 = 0, so the first
// mutation of an "S" and of an "I" both pick the kind flip.
TEST(MutateInstruction, TwoKindFlipsRestoreTheKind) {
  auto organism = make_organism(typical_parameters());
  Instruction start = conditional();
  start.kind = 'S';
  organism->instructions[1] = start;
  RandomSource random;
  random.seed(3);
  mutate_instruction(*organism, 1, 2, 4, 22, 68, random);
  EXPECT_EQ(organism->instructions[1].kind, 'I');
  EXPECT_EQ(organism->instructions[1].executed, 0);
  EXPECT_EQ(random.next(), 7196);  // the flip itself drew nothing more
  random.seed(3);
  mutate_instruction(*organism, 1, 2, 4, 22, 68, random);
  Instruction expected = start;
  expected.executed = 0;
  EXPECT_TRUE(same_instruction(organism->instructions[1], expected))
      << describe(organism->instructions[1]);
}

// Every mutation clears the flag and changes at most one field; choices 1, 3
// and 5 draw from fixed quarters whatever the shares, and always change.
TEST(MutateInstruction, ChangesOneFieldAtATime) {
  auto organism = make_organism(typical_parameters());
  const char kinds[] = {'S', 'I'};
  for (char kind : kinds) {
    bool seen[6] = {};
    for (uint32_t seed = 1; seed <= 600; ++seed) {
      Instruction start = conditional();
      start.kind = kind;
      start.jump_target = 3;
      organism->instructions[2] = start;
      RandomSource random;
      random.seed(seed);
      mutate_instruction(*organism, 2, 5, 4, 22, 68, random);
      const Instruction& in = organism->instructions[2];
      SCOPED_TRACE(describe(in));
      ASSERT_EQ(in.executed, 0);
      const int changed = (in.kind != start.kind) + (in.target != start.target) +
                          (std::strcmp(in.expression, start.expression) != 0) +
                          (in.input != start.input) + (in.jump_target != start.jump_target) +
                          (in.comparison != start.comparison);
      ASSERT_LE(changed, 1);
      if (in.kind != start.kind) seen[0] = true;
      if (in.target != start.target) {
        ASSERT_NE(std::string("WXZ").find(in.target), std::string::npos);
        seen[1] = true;
      }
      if (std::strcmp(in.expression, start.expression) != 0) seen[2] = true;
      if (in.input != start.input) {
        ASSERT_NE(std::string("WYZ").find(in.input), std::string::npos);
        seen[3] = true;
      }
      if (in.jump_target != start.jump_target) {
        ASSERT_NE(in.jump_target, 2);
        ASSERT_GE(in.jump_target, 0);
        ASSERT_LE(in.jump_target, 5);
        seen[4] = true;
      }
      if (in.comparison != start.comparison) {
        ASSERT_NE(std::string("=>!").find(in.comparison), std::string::npos);
        seen[5] = true;
      }
      if (kind == 'S') {
        ASSERT_EQ(in.comparison, start.comparison);
        ASSERT_EQ(in.jump_target, start.jump_target);
      }
    }
    const int choices = kind == 'I' ? 6 : 4;
    for (int c = 0; c < choices; ++c) EXPECT_TRUE(seen[c]) << kind << " choice " << c;
  }
}

// Instruction 2 of 2 with target 0: the only value that is neither 0 nor 2
// is 1. Seed 6 starts with 58 (58 % 6 = 4, the jump target), then 6673 % 3 = 1.
TEST(MutateInstruction, JumpTargetOfTheLastOfTwoBecomesOne) {
  auto organism = make_organism(typical_parameters());
  organism->instructions[2] = conditional();
  RandomSource random;
  random.seed(6);
  mutate_instruction(*organism, 2, 2, 4, 22, 68, random);
  EXPECT_EQ(organism->instructions[2].jump_target, 1);
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    organism->instructions[2] = conditional();
    random.seed(seed);
    mutate_instruction(*organism, 2, 2, 4, 22, 68, random);
    const int32_t t = organism->instructions[2].jump_target;
    ASSERT_TRUE(t == 0 || t == 1) << seed;
  }
}

// One instruction whose target is 0: no value in 0..1 differs from both, so
// the target stays and only the choice was drawn (seed 6: 58 % 6 = 4).
TEST(MutateInstruction, JumpTargetWithoutAFreeValueStays) {
  auto organism = make_organism(typical_parameters());
  organism->instructions[1] = conditional();
  RandomSource random;
  random.seed(6);
  mutate_instruction(*organism, 1, 1, 4, 22, 68, random);
  Instruction expected = conditional();
  expected.executed = 0;
  EXPECT_TRUE(same_instruction(organism->instructions[1], expected));
  EXPECT_EQ(random.next(), 6673);
}

}  // namespace
}  // namespace ondara
