#include "organism/instruction_generator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace ondara {
namespace {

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

// The described order of draws, replayed from the random source's primitives:
// target by shares, comparison by shares, the expression, input by shares,
// the kind percentage only when input and target differ, then the jump
// target redrawn while it equals the index.
char by_shares(int r, int a, int b, int c, const char* four) {
  if (r <= a) return four[0];
  if (r <= a + b) return four[1];
  if (r <= a + b + c) return four[2];
  return four[3];
}

Instruction replay_generation(ExpressionGenerator& generator, int index, int count,
                              const GenerationParameters& p, RandomSource& random) {
  Instruction in;
  in.executed = 0;
  in.target = by_shares(random.percentage(), p.iPosW, p.iPosX, p.iPosY, "WXYZ");
  in.comparison = by_shares(random.percentage(), p.iPosIg, p.iPosMay, p.iPosMen, "=><!");
  generate_expression(generator, p.iLongExpr, p.iPosibX, p.iPosibN, random);
  std::strcpy(in.expression, generator.buffer);
  in.input = by_shares(random.percentage(), p.iPosW, p.iPosX, p.iPosY, "WXYZ");
  in.kind = 'S';
  if (in.input != in.target && random.percentage() <= p.iPosibIf) in.kind = 'I';
  do {
    in.jump_target = random.next() % (count + 1);
  } while (in.jump_target == index);
  return in;
}

TEST(GenerateInstruction, FollowsTheDescribedDrawOrder) {
  GenerationParameters all_w = typical_parameters();
  all_w.iPosW = 100;
  GenerationParameters none = typical_parameters();
  none.iPosW = none.iPosX = none.iPosY = 0;
  none.iPosIg = none.iPosMay = none.iPosMen = 0;
  GenerationParameters always_if = typical_parameters();
  always_if.iPosibIf = 100;
  always_if.iPosibX = 0;
  always_if.iPosibN = 100;
  const GenerationParameters configs[] = {typical_parameters(), all_w, none, always_if};
  const int places[][2] = {{1, 1}, {1, 65}, {7, 10}, {66, 66}, {3, 3}};
  for (const GenerationParameters& p : configs) {
    auto organism = make_organism(p);
    ExpressionGenerator model_generator = organism->generator;
    for (const auto& place : places) {
      for (uint32_t seed = 1; seed <= 100; ++seed) {
        RandomSource random, model_random;
        random.seed(seed);
        model_random.seed(seed);
        organism->instructions[place[0]].executed = 1;
        generate_instruction(*organism, place[0], place[1], p, random);
        const Instruction expected =
            replay_generation(model_generator, place[0], place[1], p, model_random);
        const Instruction& got = organism->instructions[place[0]];
        ASSERT_TRUE(same_instruction(got, expected))
            << describe(got) << " vs " << describe(expected) << " seed " << seed;
        ASSERT_EQ(random.state(), model_random.state()) << "seed " << seed;
      }
    }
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

// Reference runs of an independent implementation, seeded with these
// values, generated 65 instructions with these shares and then drew the
// first search slot as rand() % 16. One draw more or less anywhere in the
// 65 instructions would move the stream under that slot draw.
TEST(GenerateOrganism, StartUpDrawsMatchReferenceRuns) {
  struct Run {
    uint32_t seed;
    int32_t w, x, y, ig, may, men, posib_if, long_expr, posib_x, posib_n;
    int slot;
  };
  const Run runs[] = {
      {812u, 25, 58, 5, 30, 9, 16, 10, 4, 22, 68, 7},
      {3796430236u, 74, 5, 15, 10, 17, 2, 10, 4, 53, 37, 7},
      {119u, 6, 39, 41, 2, 1, 1, 100, 2, 34, 26, 6},
  };
  for (const Run& run : runs) {
    GenerationParameters p;
    p.iPosW = run.w;
    p.iPosX = run.x;
    p.iPosY = run.y;
    p.iPosIg = run.ig;
    p.iPosMay = run.may;
    p.iPosMen = run.men;
    p.iPosibIf = run.posib_if;
    p.iLongExpr = run.long_expr;
    p.iPosibX = run.posib_x;
    p.iPosibN = run.posib_n;
    auto organism = make_organism(p);
    RandomSource random;
    random.seed(run.seed);
    generate_organism(*organism, 65, p, random);
    EXPECT_EQ(random.next() % 16, run.slot) << run.seed;
  }
}

}  // namespace
}  // namespace ondara
