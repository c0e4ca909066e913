#include "organism/instruction_generator.h"

#include <cstring>

namespace ondara {

namespace {

constexpr char kVariables[4] = {'W', 'X', 'Y', 'Z'};
constexpr char kComparisons[4] = {'=', '>', '<', '!'};

// Whether index names a usable instruction slot (1 to 66); slot 0 and
// anything beyond the records are never written.
bool usable_index(int index) {
  return index >= 1 && index <= static_cast<int>(kMaxInstructions);
}

// One of four symbols by configured shares from a random percentage r: the
// first if r <= a, the second if r <= a + b, the third if r <= a + b + c,
// else the fourth, which thus takes whatever the shares leave of 100 (none
// when they add up to 100 or more, all when they are 0).
char draw_by_shares(const char (&symbols)[4], int32_t a, int32_t b, int32_t c,
                    RandomSource& random) {
  const int r = random.percentage();
  // The tests in reverse order, the earliest that holds last, so that the
  // choice needs no branch whatever the shares.
  int chosen = 3;
  if (r <= a + b + c) chosen = 2;
  if (r <= a + b) chosen = 1;
  if (r <= a) chosen = 0;
  return symbols[chosen];
}

// One of four symbols in fixed quarters, redrawn (one random percentage per
// draw) until it differs from current: 1..25 the first, 26..50 the second,
// 51..75 the third, 76..100 the fourth. A current value outside the four
// symbols ends at the first draw.
char draw_other_quarter(const char (&symbols)[4], char current, RandomSource& random) {
  char chosen = current;
  do {
    chosen = symbols[(random.percentage() - 1) / 25];
  } while (chosen == current);
  return chosen;
}

// Generates an expression in the generator's buffer and copies it with its
// terminator into the instruction: the field's width whole, its last
// character made the terminator, so a text above the field's 50 characters
// (only from length limits beyond the accepted ones) is cut at 50. The bytes
// after the terminator are never read.
void generate_into(ExpressionGenerator& generator, Instruction& instruction, int long_expr,
                   int posib_x, int posib_n, RandomSource& random) {
  generate_expression(generator, long_expr, posib_x, posib_n, random);
  std::memcpy(instruction.expression, generator.buffer, kExpressionChars);
  instruction.expression[kExpressionChars - 1] = '\0';
}

}  // namespace

// The shares that generation reads, copied field by field; iPosZ, iPosDif
// and iPosibSet are not among them (the last share is always the rest).
GenerationParameters generation_parameters(const ParameterSet& params) {
  GenerationParameters g;
  g.iPosW = params.iPosW;
  g.iPosX = params.iPosX;
  g.iPosY = params.iPosY;
  g.iPosIg = params.iPosIg;
  g.iPosMay = params.iPosMay;
  g.iPosMen = params.iPosMen;
  g.iPosibIf = params.iPosibIf;
  g.iLongExpr = params.iLongExpr;
  g.iPosibX = params.iPosibX;
  g.iPosibN = params.iPosibN;
  return g;
}

// Generates instructions 1 to count in ascending order. A count above 66
// does not fit the records: it is used and returned as 66.
uint32_t generate_instructions(Instruction* instructions, ExpressionGenerator& generator,
                               uint32_t count, const GenerationParameters& params,
                               RandomSource& random) {
  if (count > kMaxInstructions) count = kMaxInstructions;
  for (uint32_t i = 1; i <= count; ++i) {
    generate_instruction(instructions, generator, static_cast<int>(i), count, params, random);
  }
  return count;
}

// Draws, in this order: target variable, comparison, expression, input
// variable, the kind (only when input and target differ) and the jump target
// rand() % (count + 1), redrawn while it equals index. With index >= 1 the
// value 0 always ends that loop. An index outside 1..66 is left alone and
// draws nothing; a count above 66 is taken as 66.
void generate_instruction(Instruction* instructions, ExpressionGenerator& generator, int index,
                          uint32_t count, const GenerationParameters& params,
                          RandomSource& random) {
  if (!usable_index(index)) return;
  if (count > kMaxInstructions) count = kMaxInstructions;
  Instruction& instruction = instructions[index];
  // The draws go through a local copy of the source, written back at the
  // end, so that the stores into the instruction need not reload its state.
  RandomSource source = random;

  instruction.executed = 0;
  instruction.target = draw_by_shares(kVariables, params.iPosW, params.iPosX, params.iPosY, source);
  instruction.comparison =
      draw_by_shares(kComparisons, params.iPosIg, params.iPosMay, params.iPosMen, source);
  generate_into(generator, instruction, params.iLongExpr, params.iPosibX, params.iPosibN, source);
  instruction.input = draw_by_shares(kVariables, params.iPosW, params.iPosX, params.iPosY, source);
  if (instruction.input == instruction.target) {
    instruction.kind = 'S';
  } else {
    instruction.kind = source.percentage() <= params.iPosibIf ? 'I' : 'S';
  }
  const int span = static_cast<int>(count) + 1;
  int jump = 0;
  do {
    jump = source.below(span);
  } while (jump == index);
  instruction.jump_target = jump;
  random = source;
}

// Clears the flag and changes one field chosen by rand() % 6 for an "I",
// rand() % 4 for any other kind, so an "S" keeps comparison and jump target.
// Choice 4 redraws rand() % (count + 1) while it equals the current target or
// index; when no value in 0..count is free of both (one instruction whose
// target is 0) the target stays and nothing more is drawn. An index outside
// 1..66 is left alone and draws nothing; a count above 66 is taken as 66.
void mutate_instruction(Instruction* instructions, ExpressionGenerator& generator, int index,
                        uint32_t count, int long_expr, int posib_x, int posib_n,
                        RandomSource& random) {
  if (!usable_index(index)) return;
  if (count > kMaxInstructions) count = kMaxInstructions;
  Instruction& instruction = instructions[index];

  instruction.executed = 0;
  const int choice = instruction.kind == 'I' ? random.below(6) : random.below(4);
  switch (choice) {
    case 0:
      instruction.kind = instruction.kind == 'I' ? 'S' : 'I';
      break;
    case 1:
      instruction.target = draw_other_quarter(kVariables, instruction.target, random);
      break;
    case 2:
      generate_into(generator, instruction, long_expr, posib_x, posib_n, random);
      break;
    case 3:
      instruction.input = draw_other_quarter(kVariables, instruction.input, random);
      break;
    case 4: {
      const int span = static_cast<int>(count) + 1;
      const int32_t current = instruction.jump_target;
      // Values of 0..count that the loop must skip: the current target and
      // index, counted once when they coincide.
      int excluded = (index < span) ? 1 : 0;
      if (current >= 0 && current < span && current != index) ++excluded;
      if (excluded >= span) break;
      int jump = 0;
      do {
        jump = random.below(span);
      } while (jump == current || jump == index);
      instruction.jump_target = jump;
      break;
    }
    default:
      instruction.comparison = draw_other_quarter(kComparisons, instruction.comparison, random);
      break;
  }
}

}  // namespace ondara
