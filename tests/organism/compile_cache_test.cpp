// The two places that keep compiled texts for reuse, the organism's slots
// (compile all skips a slot whose text is unchanged) and the compiled
// program's pool, given a text that is a prefix of the one they hold, or
// that the one they hold is a prefix of: each compiles the new text, and the
// values are the plain evaluator's. The texts reach across the 8-byte words
// in which the pool compares them, and the shorter text is written both as
// a fresh text and as the longer one cut short by a terminator, which leaves
// the longer one's bytes behind it.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "expression/expression_evaluator.h"
#include "organism/compiled_program.h"
#include "organism/interpreter.h"
#include "organism/organism.h"
#include "support/plain_interpreter.h"

namespace ondara {
namespace {

namespace plain = testing::plain;

// Pairs of a text and a prefix of it that is itself a whole expression.
struct PrefixPair {
  const char* longer;
  const char* shorter;
};

const PrefixPair kPairs[] = {
    {"x+12", "x+1"},
    {"x*2+9", "x*2"},
    {"x+1+2+3", "x+1+2"},                         // both in the first word
    {"x+1+2+3+4", "x+1+2+3"},                     // 9 and 7 characters
    {"x+1+2+34", "x+1+2+3"},                      // 8 and 7
    {"x*2+3*4+56", "x*2+3*4+5"},                  // 10 and 9
    {"x+1+2+3+4+5+6+7+8", "x+1+2+3+4+5+6+7"},     // 17 and 15
    {"x+1+2+3+4+5+6+78", "x+1+2+3+4+5+6+7"},      // 16 and 15
    {"x+1+2+3+4+5+6+7+89", "x+1+2+3+4+5+6+7+8"},  // 18 and 17
    {"(x+1)*(x+2)/(x+3)-4", "(x+1)*(x+2)/(x+3)"},
};

// How the slot comes to hold its next text.
enum class Writing { fresh, cut_short };

void write_text(char* field, const char* text, Writing writing) {
  if (writing == Writing::cut_short && std::strncmp(field, text, std::strlen(text)) == 0) {
    field[std::strlen(text)] = '\0';  // the rest of the longer text stays behind
    return;
  }
  std::memset(field, 0, kExpressionChars);
  std::strcpy(field, text);
}

uint32_t bits(float value) {
  return std::bit_cast<uint32_t>(value);
}

// Slot 1 holds one text, then the other, for both orders and both ways of
// writing: after each compile all, its record evaluates as the plain
// evaluator evaluates the text now in the slot.
TEST(CompileCache, ASlotGivenAPrefixOfItsLastTextCompilesIt) {
  auto organism = std::make_unique<Organism>();
  organism->count = 1;
  for (const PrefixPair& pair : kPairs) {
    for (const Writing writing : {Writing::fresh, Writing::cut_short}) {
      for (const bool shorter_second : {true, false}) {
        const char* first = shorter_second ? pair.longer : pair.shorter;
        const char* second = shorter_second ? pair.shorter : pair.longer;
        write_text(organism->instructions[1].expression, first, Writing::fresh);
        compile_all(*organism);
        write_text(organism->instructions[1].expression, second, writing);
        compile_all(*organism);
        for (const float x : {0.0f, 1.0f, 3.0f, -2.5f}) {
          const plain::Value expected = plain::evaluate(second, x, 0.0f);
          EXPECT_EQ(bits(evaluate_expression(organism->compiled[1], x, 0.0f)), bits(expected.value))
              << "'" << first << "' then '" << second << "' at " << x;
        }
      }
    }
  }
}

// The same in the pool: a program whose one instruction sets Y from a text
// seen before, then from its prefix (or the text it is a prefix of), loaded
// afresh, with the first instruction reloaded and with its expression set.
TEST(CompileCache, ThePoolGivenAPrefixOfAKeptTextCompilesIt) {
  auto program = std::make_unique<CompiledProgram>();
  Instruction instructions[kInstructionSlots];
  instructions[1].kind = 'S';
  instructions[1].target = 'Y';
  instructions[1].input = 'X';
  for (const PrefixPair& pair : kPairs) {
    for (const Writing writing : {Writing::fresh, Writing::cut_short}) {
      for (const bool shorter_second : {true, false}) {
        for (const char* way : {"loaded", "first reloaded", "expression set"}) {
          const char* first = shorter_second ? pair.longer : pair.shorter;
          const char* second = shorter_second ? pair.shorter : pair.longer;
          write_text(instructions[1].expression, first, Writing::fresh);
          program->load(instructions, 1, 10);
          const float before = program->run(2.0f);
          EXPECT_EQ(bits(before), bits(plain::evaluate(first, 2.0f, 0.0f).value)) << first;
          write_text(instructions[1].expression, second, writing);
          if (std::strcmp(way, "loaded") == 0) {
            program->load(instructions, 1, 10);
          } else if (std::strcmp(way, "first reloaded") == 0) {
            program->reload_first(instructions);
          } else {
            program->set_expression(1, instructions[1].expression);
          }
          for (const float x : {0.0f, 1.0f, 3.0f, -2.5f}) {
            const plain::Value expected = plain::evaluate(second, x, 0.0f);
            const float want = expected.divided_by_zero ? plain::kFailed : expected.value;
            EXPECT_EQ(bits(program->run(x)), bits(want))
                << "'" << first << "' then '" << second << "' at " << x << " (" << way << ")";
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace ondara
