#include "organism/compiled_program.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>

#include "organism/expression_generator.h"
#include "organism/instruction_generator.h"
#include "organism/interpreter.h"

namespace ondara {
namespace {

GenerationParameters jumpy_parameters() {
  GenerationParameters p;
  p.iPosW = 30;
  p.iPosX = 30;
  p.iPosY = 20;
  p.iPosIg = 30;
  p.iPosMay = 25;
  p.iPosMen = 25;
  p.iPosibIf = 50;
  p.iLongExpr = 4;
  p.iPosibX = 40;
  p.iPosibN = 40;
  return p;
}

// Random organisms one after another, far more distinct texts than the pool
// holds: every result and every flag is the interpreter's on the organism
// itself, whichever records the pool reused or shared.
TEST(CompiledProgram, RunsExactlyAsTheInterpreterAcrossManyPrograms) {
  const GenerationParameters p = jumpy_parameters();
  auto organism = std::make_unique<Organism>();
  ASSERT_EQ(build_possibility_table(organism->generator.table, p.iPosibN, p.iPosibX, 20), 1);
  auto program = std::make_unique<CompiledProgram>();
  RandomSource random;
  random.seed(31);
  for (int trial = 0; trial < 3000; ++trial) {
    generate_organism(*organism, 1 + static_cast<uint32_t>(random.below(66)), p, random);
    organism->cycle_limit = trial % 3 == 0 ? 7 : 150;
    compile_all(*organism);
    program->load(organism->instructions, organism->count, organism->cycle_limit);
    for (int x = -1; x <= 11; ++x) {
      const float expected = run_organism(*organism, static_cast<float>(x));
      const float got = program->run(static_cast<float>(x));
      ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(expected))
          << "trial " << trial << " x " << x;
    }
    for (uint32_t j = 1; j <= organism->count; ++j) {
      ASSERT_EQ(program->flags()[j], organism->instructions[j].executed)
          << "trial " << trial << " instruction " << j;
    }
  }
  EXPECT_GT(program->compiles(), static_cast<uint64_t>(2 * CompiledProgram::kDefaultRecords));
}

// Three instructions, the third never reached: its text is never compiled.
// The same texts again compile nothing; a text seen before comes from the
// pool, also as the expression of another instruction.
TEST(CompiledProgram, CompilesEachTextOnceAndOnlyWhenFetched) {
  Instruction in[4];
  in[1] = Instruction{0, 'S', 'Y', '=', 'X', "x*2", 0};
  in[2] = Instruction{0, 'I', 'Y', '>', 'X', "x-x", 0};  // Y > 0 stops
  in[3] = Instruction{0, 'S', 'Y', '=', 'X', "x+7", 0};
  auto program = std::make_unique<CompiledProgram>();
  program->load(in, 3, 10);
  EXPECT_EQ(program->compiles(), 0u);
  EXPECT_EQ(program->run(4.0f), 8.0f);
  EXPECT_EQ(program->compiles(), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(program->flags() + 1), 3),
            std::string("\x01\x01\x00", 3));
  EXPECT_EQ(program->run(-1.0f), 6.0f);  // Y = -2 is not > 0: on to Y = X + 7
  EXPECT_EQ(program->compiles(), 3u);

  program->load(in, 3, 10);
  EXPECT_EQ(program->run(-1.0f), 6.0f);
  EXPECT_EQ(program->compiles(), 3u);

  std::strcpy(in[1].expression, "x+7");  // the text of instruction 3
  program->reload_first(in);
  EXPECT_EQ(program->flags()[1], 0);
  EXPECT_EQ(program->run(1.0f), 8.0f);  // Y = 8 > 0 stops
  EXPECT_EQ(program->compiles(), 3u);
}

// Texts that only normalise to the same thing are compiled as compile all
// compiles them, and a field without a terminator is cut at 50 characters.
TEST(CompiledProgram, TextsAreCompiledAsCompileAllCompilesThem) {
  Instruction in[3];
  in[1] = Instruction{0, 'S', 'Y', '=', 'X', "X * 3", 0};
  in[2] = Instruction{0, 'S', 'Y', '=', 'Y', "", 0};
  std::memset(in[2].expression, '1', kExpressionChars);  // 51 digits, no terminator
  auto program = std::make_unique<CompiledProgram>();
  program->load(in, 1, 10);
  EXPECT_EQ(program->run(2.0f), 6.0f);
  EXPECT_STREQ(in[1].expression, "X * 3");  // the instruction itself is left alone

  auto organism = std::make_unique<Organism>();
  organism->instructions[1] = in[2];
  organism->count = 1;
  organism->cycle_limit = 10;
  compile_all(*organism);
  in[2].expression[kExpressionChars - 1] = '1';
  Instruction only[2];
  only[1] = in[2];
  program->load(only, 1, 10);
  EXPECT_EQ(program->run(0.0f), run_organism(*organism, 0.0f));
}

// set_expression changes one instruction and keeps the flags; many changes
// in a row, more than the pool holds, never take a record still in use.
TEST(CompiledProgram, ManyExpressionChangesKeepTheRestOfTheProgram) {
  Instruction in[3];
  in[1] = Instruction{0, 'S', 'W', '=', 'X', "x+1", 0};
  in[2] = Instruction{0, 'S', 'Y', '=', 'W', "x*2", 0};
  auto program = std::make_unique<CompiledProgram>();
  program->load(in, 2, 10);
  EXPECT_EQ(program->run(1.0f), 4.0f);
  char texts[3 * CompiledProgram::kDefaultRecords][kExpressionChars] = {};
  for (int i = 0; i < 3 * CompiledProgram::kDefaultRecords; ++i) {
    std::snprintf(texts[i], kExpressionChars, "x+%d", i);
    program->set_expression(1, texts[i]);
    ASSERT_EQ(program->run(1.0f), 2.0f * static_cast<float>(1 + i)) << texts[i];
  }
  EXPECT_EQ(program->flags()[2], 1);
}

// A text looked up again outlasts texts used once: after it, 200 texts of
// one use each (more than the pool holds, fewer than two passes of its
// clock hand) leave it in the pool, while each of them is compiled.
TEST(CompiledProgram, ATextUsedAgainOutlastsTextsUsedOnce) {
  Instruction in[2];
  in[1] = Instruction{0, 'S', 'Y', '=', 'X', "x*3", 0};
  auto program = std::make_unique<CompiledProgram>();
  for (int use = 0; use < 2; ++use) {
    program->load(in, 1, 10);
    ASSERT_EQ(program->run(2.0f), 6.0f);
  }
  ASSERT_EQ(program->compiles(), 1u);
  constexpr int kOnce = 200;
  static_assert(kOnce > CompiledProgram::kDefaultRecords &&
                kOnce < 2 * CompiledProgram::kDefaultRecords);
  for (int i = 0; i < kOnce; ++i) {
    std::snprintf(in[1].expression, kExpressionChars, "x+%d", i);
    program->load(in, 1, 10);
    ASSERT_EQ(program->run(1.0f), static_cast<float>(1 + i));
  }
  EXPECT_EQ(program->compiles(), 1u + kOnce);
  std::strcpy(in[1].expression, "x*3");
  program->load(in, 1, 10);
  EXPECT_EQ(program->run(2.0f), 6.0f);
  EXPECT_EQ(program->compiles(), 1u + kOnce);  // not compiled again
}

}  // namespace
}  // namespace ondara
