/*
 * Tests the C-like listing that emit_c_source writes for an organism. Table rows are turned into
 * an Organism by make_organism, listing emits it into a buffer prefilled with 'Q', and the text is
 * compared with the expected one character for character. The last three tests call the emitter
 * directly, because they reuse one buffer or need spare bytes behind it to see where writing
 * stops.
 */
#include "report/c_source_emitter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ondara {
namespace {

struct Row {
  char kind;
  char target;
  char comparison;
  char input;
  // Borrowed pointer: the characters must stay alive until make_organism has copied them.
  const char* expression;
  int32_t jump_target;
};

// The count is passed apart from the rows so that a case can hold more rows than it lists. There
// is no bounds check: the rows must fit the slots from 1 upwards.
std::unique_ptr<Organism> make_organism(const std::vector<Row>& rows, uint32_t count) {
  auto organism = std::make_unique<Organism>();
  for (size_t k = 0; k < rows.size(); ++k) {
    // Instructions are numbered from 1, as in the listing's labels and goto targets, so row 0 goes
    // to slot 1 and slot 0 is left alone.
    Instruction& instruction = organism->instructions[k + 1];
    instruction.kind = rows[k].kind;
    instruction.target = rows[k].target;
    instruction.comparison = rows[k].comparison;
    instruction.input = rows[k].input;
    // The last array element is not touched. A 50-character expression fills all that strncpy may
    // write, so its terminator is the zero already there from make_unique's value-initialisation.
    std::strncpy(instruction.expression, rows[k].expression, kExpressionChars - 1);
    instruction.jump_target = rows[k].jump_target;
  }
  organism->count = count;
  return organism;
}

std::string listing(const Organism& organism) {
  std::vector<char> buffer(kSourceBufferChars, 'Q');  // stale content must not survive
  emit_c_source(organism, buffer.data());
  // Reads up to the first zero byte. The buffer was filled with 'Q', so that zero has to come from
  // the emitter.
  return std::string(buffer.data());
}

const std::string kHead = "float fSerVivo(float X)\n{\nfloat W=0, Y=0, Z=0;\n\n";
const std::string kTail = "return Y;\n}\n";

struct Case {
  const char* name;
  std::vector<Row> instructions;
  uint32_t count;
  std::string expected;
};

// In the worked example, x becomes the row's input variable: "(x+2)*5" with input W prints as
// (W+2)*5. An 'S' row also stores a comparison and a jump target, here '>' and 2, but neither
// appears in its line.
TEST(CSourceEmitter, ListsInstructionsInTheOrganismsNotation) {
  const Case cases[] = {
      {"worked example",
       {{'S', 'Y', '>', 'X', "x*3+1", 2}, {'I', 'Y', '=', 'W', "(x+2)*5", 1}},
       2,
       "float fSerVivo(float X)\n{\nfloat W=0, Y=0, Z=0;\n\n1: Y = X*3+1;\n"
       "2: if( Y = (W+2)*5 ) goto 1;\nreturn Y;\n}\n"},
      {"count 0 gives the frame alone",
       {{'S', 'Y', '=', 'X', "x", 1}},
       0,
       "float fSerVivo(float X)\n{\nfloat W=0, Y=0, Z=0;\n\nreturn Y;\n}\n"},
      {"only instructions up to the count are listed",
       {{'S', 'Y', '=', 'X', "x+1", 0}, {'S', 'W', '=', 'X', "9", 0}},
       1,
       kHead + "1: Y = X+1;\n" + kTail},
      {"assignment with another input variable",
       {{'S', 'Z', '<', 'Y', "x*x", 4}},
       1,
       kHead + "1: Z = Y*Y;\n" + kTail},
      {"expression without x is printed unchanged",
       {{'S', 'Y', '=', 'W', "3/(4-1)", 0}},
       1,
       kHead + "1: Y = 3/(4-1);\n" + kTail},
      {"jump target 0 is printed as stored",
       {{'I', 'W', '>', 'X', "x", 0}},
       1,
       kHead + "1: if( W > X ) goto 0;\n" + kTail},
      {"inequality keeps its stored character",
       {{'I', 'X', '!', 'W', "7-x", 3}},
       1,
       kHead + "1: if( X ! 7-W ) goto 3;\n" + kTail},
      {"upper-case X is replaced like lower-case x",
       {{'S', 'Y', '=', 'Z', "X+x*X", 0}},
       1,
       kHead + "1: Y = Z+Z*Z;\n" + kTail},
      {"a kind other than I prints as an assignment",
       {{'Q', 'W', '<', 'Y', "x-1", 5}},
       1,
       kHead + "1: W = Y-1;\n" + kTail},
      {"numbers have no leading zeros or blanks",
       {{'S', 'Y', '=', 'X', "1", 0},
        {'S', 'Y', '=', 'X', "2", 0},
        {'S', 'Y', '=', 'X', "3", 0},
        {'S', 'Y', '=', 'X', "4", 0},
        {'S', 'Y', '=', 'X', "5", 0},
        {'S', 'Y', '=', 'X', "6", 0},
        {'S', 'Y', '=', 'X', "7", 0},
        {'S', 'Y', '=', 'X', "8", 0},
        {'S', 'Y', '=', 'X', "9", 0},
        {'I', 'Y', '<', 'X', "x", 10}},
       10,
       kHead +
           "1: Y = 1;\n2: Y = 2;\n3: Y = 3;\n4: Y = 4;\n5: Y = 5;\n6: Y = 6;\n7: Y = 7;\n"
           "8: Y = 8;\n9: Y = 9;\n10: if( Y < X ) goto 10;\n" +
           kTail},
      {"negative jump target as %d prints it",
       {{'I', 'Z', '=', 'X', "x", -12}},
       1,
       kHead + "1: if( Z = X ) goto -12;\n" + kTail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto organism = make_organism(c.instructions, c.count);
    EXPECT_EQ(listing(*organism), c.expected);
  }
}

// The first listing is the longer one, so the second must end with its own terminator or the tail
// of the first would show after it.
TEST(CSourceEmitter, ASecondListingReplacesTheFirst) {
  const auto first = make_organism(
      {{'I', 'Y', '=', 'X', "x*x*x*x*x*x*x*x", 1}, {'S', 'W', '=', 'X', "x+x+x+x+x+x+x+x", 0}}, 2);
  const auto second = make_organism({{'S', 'Y', '=', 'X', "x-x", 0}}, 1);
  std::vector<char> buffer(kSourceBufferChars, 'Q');
  emit_c_source(*first, buffer.data());
  emit_c_source(*second, buffer.data());
  EXPECT_STREQ(buffer.data(),
               "float fSerVivo(float X)\n{\nfloat W=0, Y=0, Z=0;\n\n1: Y = X-X;\nreturn Y;\n}\n");
}

// 66 conditional instructions with 50-character expressions and two-digit
// jump targets: 48 + 12 frame characters, and per line 70 characters besides
// the two numbers; labels 1 to 66 take 9 + 57 * 2 = 123 digits, the targets
// 66 * 2 = 132. Total 60 + 66 * 70 + 123 + 132 = 4935.
TEST(CSourceEmitter, AFullOrganismFitsWhole) {
  const std::string expression = "x" + std::string(49, '7');
  // All rows share one pointer into expression, which therefore has to outlive the make_organism
  // call.
  std::vector<Row> rows(kMaxInstructions, Row{'I', 'Y', '>', 'W', expression.c_str(), 42});
  const auto organism = make_organism(rows, kMaxInstructions);
  std::vector<char> buffer(kSourceBufferChars + 64, 'Q');
  emit_c_source(*organism, buffer.data());
  const std::string text(buffer.data());
  EXPECT_EQ(text.size(), 4935u);
  EXPECT_EQ(text.substr(text.size() - kTail.size()), kTail);
  // The leading newline ties the match to the start of a line, and the text after it shows that
  // instruction 66 is the last.
  EXPECT_NE(text.find("\n66: if( Y > W" + std::string(49, '7') + " ) goto 42;\nreturn Y;\n"),
            std::string::npos);
}

// An organism outside every capacity (a count beyond the slots, unterminated
// 51-character expressions, 11-character jump targets) would need more than
// the buffer: the text is cut at 4999 characters and nothing past the 5000
// is written.
TEST(CSourceEmitter, NeverWritesPastTheBuffer) {
  auto organism = std::make_unique<Organism>();
  for (int i = 1; i < kInstructionSlots; ++i) {
    Instruction& instruction = organism->instructions[i];
    // Target and comparison keep the values Organism starts with; the line searched for at the end
    // expects them to be 'Y' and '='.
    instruction.kind = 'I';
    std::memset(instruction.expression, 'x', kExpressionChars);  // no terminator
    instruction.input = 'Z';
    instruction.jump_target = INT32_MIN;
  }
  organism->count = 1000;
  std::vector<char> buffer(kSourceBufferChars + 64, 'Q');
  emit_c_source(*organism, buffer.data());
  EXPECT_EQ(std::strlen(buffer.data()), static_cast<size_t>(kSourceBufferChars - 1));
  // The 64 spare bytes act as a guard zone: a changed 'Q' reveals a write beyond the capacity.
  for (size_t i = kSourceBufferChars; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 'Q') << i;
  const std::string text(buffer.data());
  EXPECT_NE(
      text.find("1: if( Y = " + std::string(kExpressionChars, 'Z') + " ) goto -2147483648;\n"),
      std::string::npos);
}

}  // namespace
}  // namespace ondara
