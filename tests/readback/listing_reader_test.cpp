/*
 * Checks that generated C listings, results files and run logs read back into the instructions
 * they were written from, and that altered text is refused at the right line. Listings come from a
 * fixed two-instruction example, from the emitter or from lines built in place; results files come
 * from a stored reference run; logs come mostly from the program's own log writer. Tests of
 * accepted text look at the fields filled in, while tests of refused text look mainly at the line
 * in ReadProblem, where 0 means that no single line is to blame. Instructions are stored from
 * index 1, so element 1 holds the line that starts with "1:".
 */
#include "readback/listing_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "report/c_source_emitter.h"
#include "report/run_log.h"
#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;

// The worked example of the listing: an assignment and a conditional jump
// whose expression is in W.
constexpr const char* kExampleListing =
    "float fSerVivo(float X)\n{\nfloat W=0, Y=0, Z=0;\n\n1: Y = X*3+1;\n"
    "2: if( Y = (W+2)*5 ) goto 1;\nreturn Y;\n}\n";

// The variable of an expression is stored apart from its text: X*3+1 becomes input 'X' with
// "x*3+1", and (W+2)*5 becomes input 'W' with "(x+2)*5". The lower case x therefore stands for
// whichever variable input names, and a reader that kept the original letter would break this
// split.
TEST(ReadListing, ReadsTheFieldsBackFromTheExampleListing) {
  uint32_t count = 0;
  Instruction instructions[kInstructionSlots];
  ReadProblem problem;
  ASSERT_TRUE(read_listing(kExampleListing, 1, count, instructions, problem)) << problem.expected;
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(instructions[1].kind, 'S');
  EXPECT_EQ(instructions[1].target, 'Y');
  EXPECT_EQ(instructions[1].input, 'X');
  EXPECT_STREQ(instructions[1].expression, "x*3+1");
  EXPECT_EQ(instructions[2].kind, 'I');
  EXPECT_EQ(instructions[2].target, 'Y');
  EXPECT_EQ(instructions[2].comparison, '=');
  EXPECT_EQ(instructions[2].input, 'W');
  EXPECT_STREQ(instructions[2].expression, "(x+2)*5");
  EXPECT_EQ(instructions[2].jump_target, 1);
}

// Every kind of line the emitter writes comes back to a listing of the same
// bytes: comparisons, jump targets 0 and beyond the count, an expression
// without a variable, and all four variables.
TEST(ReadListing, WhatTheEmitterWritesReadsBackToTheSameListing) {
  auto organism = std::make_unique<Organism>();
  const struct {
    // Not all of these values reach the listing. An assignment shows neither comparison nor jump,
    // and an expression without x, such as 8*(1/3), does not show its input.
    char kind, target, comparison, input;
    const char* expression;
    int32_t jump;
  } lines[] = {
      {'S', 'Z', '>', 'Y', "x*x", 2},
      {'I', 'X', '!', 'W', "7-x", 3},
      {'I', 'W', '<', 'Z', "((x+1)*(x-1))/2", 0},
      {'I', 'Y', '>', 'X', "9/4*4-9", 12},
      {'S', 'W', '=', 'Z', "8*(1/3)", 0},
      {'I', 'Z', '=', 'X', "x", 5},
  };
  // The count is raised before it is used as an index, so the first line goes to slot 1 and the
  // final count of 6 is also the index of the last instruction.
  organism->count = 0;
  for (const auto& line : lines) {
    Instruction& in = organism->instructions[++organism->count];
    in.kind = line.kind;
    in.target = line.target;
    in.comparison = line.comparison;
    in.input = line.input;
    // The longest expression here has 15 characters, well within the field's 50, so the unchecked
    // copy fits.
    std::strcpy(in.expression, line.expression);
    in.jump_target = line.jump;
  }
  char listing[kSourceBufferChars];
  emit_c_source(*organism, listing);

  auto read_back = std::make_unique<Organism>();
  ReadProblem problem;
  ASSERT_TRUE(read_listing(listing, 1, read_back->count, read_back->instructions, problem))
      << problem.line << ": " << problem.expected << " / " << problem.found;
  char again[kSourceBufferChars];
  emit_c_source(*read_back, again);
  // The two texts are compared, not the two organisms, because fields that the listing does not
  // show cannot come back. The fifth line, for instance, has input Z but prints only 8*(1/3).
  EXPECT_STREQ(again, listing);
  // Equal texts could hide an error that reader and emitter share, so two fields are also checked
  // directly: the W that replaces x in 7-x, and target 12, which lies beyond the six instructions.
  EXPECT_EQ(read_back->instructions[2].input, 'W');
  EXPECT_EQ(read_back->instructions[4].jump_target, 12);
}

// One edit of the example listing each, and the line at which it must be
// refused (the listing starts at line 1).
struct RefusedEdit {
  // Becomes part of the test's name, so it must be unique in the table and made of characters that
  // googletest accepts there.
  const char* name;
  // Only the first occurrence in the example is replaced, so the text must be long enough to pick
  // the intended place.
  const char* from;
  const char* to;
  int line;
};

class RefusedListing : public ::testing::TestWithParam<RefusedEdit> {};

TEST_P(RefusedListing, NamesTheLineOfTheEdit) {
  const RefusedEdit& edit = GetParam();
  std::string text = kExampleListing;
  const size_t at = text.find(edit.from);
  // Without this check, a row whose text no longer occurs in the example would call replace with
  // npos, which throws instead of naming the row at fault.
  ASSERT_NE(at, std::string::npos) << edit.from;
  text.replace(at, std::strlen(edit.from), edit.to);
  uint32_t count = 0;
  Instruction instructions[kInstructionSlots];
  ReadProblem problem;
  EXPECT_FALSE(read_listing(text, 1, count, instructions, problem));
  EXPECT_EQ(problem.line, edit.line) << problem.expected << " / " << problem.found;
  EXPECT_FALSE(problem.expected.empty());
  EXPECT_FALSE(problem.found.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Edits, RefusedListing,
    ::testing::Values(
        RefusedEdit{"CompilableHeader", "float fSerVivo(float X)", "float fSerVivo(float X) ", 1},
        RefusedEdit{"DeclarationsChanged", "float W=0, Y=0, Z=0;", "float W=0, Y=0;", 3},
        RefusedEdit{"NoEmptyLine", "Z=0;\n\n", "Z=0;\n", 4},
        RefusedEdit{"MissingSemicolon", "X*3+1;", "X*3+1", 5},
        RefusedEdit{"CEquality", "if( Y = (W", "if( Y == (W", 6},
        RefusedEdit{"CInequality", "if( Y = (W", "if( Y != (W", 6},
        RefusedEdit{"TwoVariables", "X*3+1", "X*3+W", 5},
        RefusedEdit{"LowerCaseVariable", "X*3+1", "x*3+1", 5},
        RefusedEdit{"Caret", "X*3+1", "X^3+1", 5},
        RefusedEdit{"Unbalanced", "(W+2)*5", "(W+2*5", 6},
        RefusedEdit{"TwoOperators", "X*3+1", "X*+3", 5},
        RefusedEdit{"Blank", "X*3+1", "X * 3+1", 5},
        RefusedEdit{"LeadingZeroTarget", "goto 1;", "goto 01;", 6},
        RefusedEdit{"NoTarget", "goto 1;", "goto ;", 6},
        // A target lies in 0 to 66, the last instruction an organism can have.
        RefusedEdit{"TargetPastTheLastSlot", "goto 1;", "goto 67;", 6},
        RefusedEdit{"TargetFarPastTheLastSlot", "goto 1;", "goto 99;", 6},
        RefusedEdit{"NegativeTarget", "goto 1;", "goto -5;", 6},
        RefusedEdit{"SmallestIntegerTarget", "goto 1;", "goto -2147483648;", 6},
        RefusedEdit{"PlusSignTarget", "goto 1;", "goto +1;", 6},
        RefusedEdit{"NumberSkipped", "2: if(", "3: if(", 6},
        RefusedEdit{"NumberWithBlank", "2: if(", "2:  if(", 6},
        RefusedEdit{"UnknownVariable", "1: Y =", "1: V =", 5},
        RefusedEdit{"NoReturn", "return Y;\n", "", 7},
        RefusedEdit{"WindowsLineEnd", "X*3+1;\n", "X*3+1;\r\n", 5},
        RefusedEdit{"TextAfterEnd", "}\n", "}\nmore\n", 9},
        RefusedEdit{"NoFinalLineEnd", "}\n", "}", 8}),
    [](const ::testing::TestParamInfo<RefusedEdit>& info) { return info.param.name; });

// The ends of the range of jump targets are read back: 0 (stop) and 66.
TEST(ReadListing, ReadsTheTargetsAtTheEndsOfTheRange) {
  // The example has two instructions, so 66 also shows that a target is held to the fixed range
  // and not to the listing's own count.
  for (const int32_t target : {0, 66}) {
    std::string text = kExampleListing;
    text.replace(text.find("goto 1;"), 7, "goto " + std::to_string(target) + ";");
    uint32_t count = 0;
    Instruction instructions[kInstructionSlots];
    ReadProblem problem;
    ASSERT_TRUE(read_listing(text, 1, count, instructions, problem)) << target;
    EXPECT_EQ(instructions[2].jump_target, target);
  }
}

// The line a refusal shows makes the bytes that cannot be seen visible: a
// Windows line end's carriage return, a tab, a NUL byte; and a byte above
// 127, which a terminal would take for part of a character of its own.
TEST(ReadListing, ShowsTheInvisibleBytesOfTheLineFound) {
  const struct {
    // A std::string, since one case holds a NUL byte: its length of 10 counts the nine visible
    // characters and the NUL, where a plain C string would end before it.
    std::string line;
    // Only a part of the message, looked up with find. The last two cases include the quote that
    // closes the shown line, which proves that nothing follows the semicolon.
    const char* shown;
  } cases[] = {
      {"1: Y = X;\r", "1: Y = X;\\r"},
      {"1: Y =\tX;", "1: Y =\\tX;"},
      {std::string("1: Y = X;\0", 10), "1: Y = X;\\x00"},
      {"1: Y = X\xE9\xFF;", "1: Y = X\\xE9\\xFF;\""},
      {"1: Y = X\x7F;", "1: Y = X\\x7F;\""},
  };
  for (const auto& c : cases) {
    const std::string text =
        "float fSerVivo(float X)\n{\nfloat W=0, Y=0, Z=0;\n\n" + c.line + "\nreturn Y;\n}\n";
    uint32_t count = 0;
    Instruction instructions[kInstructionSlots];
    ReadProblem problem;
    EXPECT_FALSE(read_listing(text, 1, count, instructions, problem)) << c.shown;
    // The bad line follows the header, the brace, the declarations and the empty line, hence 5.
    EXPECT_EQ(problem.line, 5) << c.shown;
    EXPECT_NE(problem.found.find(c.shown), std::string::npos) << c.shown << ": " << problem.found;
  }
}

// 50 characters fit the field, 51 do not (both within the limits of
// compile: eight groups and nine operands in the main expression).
TEST(ReadListing, RefusesAnExpressionLongerThanTheField) {
  // The first group has 5 characters and the seven that follow have 6 with their operator, 47 in
  // all. Adding "+19" makes 50 and "+199" makes 51, so the two listings differ by a single digit
  // and only the length can decide between them.
  std::string groups = "(X+1)";
  for (int i = 1; i < 8; ++i) groups += "*(X+1)";
  const auto listing = [](const std::string& expression) {
    return "float fSerVivo(float X)\n{\nfloat W=0, Y=0, Z=0;\n\n1: Y = " + expression +
           ";\nreturn Y;\n}\n";
  };
  // Guards the boundary itself: if the expression were built differently, the two checks below
  // would no longer sit on either side of the limit.
  ASSERT_EQ((groups + "+19").size(), 50u);
  uint32_t count = 0;
  Instruction instructions[kInstructionSlots];
  ReadProblem problem;
  EXPECT_TRUE(read_listing(listing(groups + "+19"), 1, count, instructions, problem))
      << problem.expected;
  EXPECT_FALSE(read_listing(listing(groups + "+199"), 1, count, instructions, problem));
  EXPECT_EQ(problem.line, 5);
}

TEST(ReadListing, RefusesASixtySeventhInstruction) {
  std::string text = "float fSerVivo(float X)\n{\nfloat W=0, Y=0, Z=0;\n\n";
  // Numbers run from 1 without a gap, so the 67th line is well formed and is refused only for
  // being one more than the 66 an organism can hold.
  for (int i = 1; i <= 67; ++i) text += std::to_string(i) + ": Y = X;\n";
  text += "return Y;\n}\n";
  uint32_t count = 0;
  Instruction instructions[kInstructionSlots];
  ReadProblem problem;
  EXPECT_FALSE(read_listing(text, 1, count, instructions, problem));
  EXPECT_EQ(problem.line, 4 + 67);
}

fs::path case_dir(const char* name) {
  // Built from the source directory set at compile time, so the tests find their data whatever
  // directory they are run from.
  return fs::path(ONDARA16_SOURCE_DIR) / "tests" / "e2e" / "cases" / name;
}

TEST(ReadResultsFile, ReadsTheNineRecordsOfAReferenceRun) {
  const std::string text = read_bytes((case_dir("g-01") / "expected" / "resultados.txt").string());
  auto champions = std::make_unique<ReadChampions>();
  ReadProblem problem;
  ASSERT_TRUE(read_results_file(text, *champions, problem))
      << problem.line << ": " << problem.expected << " / " << problem.found;
  for (int k = 0; k < kPhaseCount; ++k) EXPECT_TRUE(champions->phase[k].present) << k;
  // The error is kept as the text of the file, not as a number, so its digits can be compared
  // exactly.
  EXPECT_EQ(champions->phase[1].recorded_error, "1.194151");
  EXPECT_EQ(champions->phase[6].count, 1u);
  EXPECT_STREQ(champions->phase[6].instructions[1].expression, "x/8/5+2");
  EXPECT_EQ(champions->phase[0].count, 6u);
  EXPECT_EQ(champions->phase[0].line, 18);
  // The header is everything before the first record, kept byte for byte.
  EXPECT_EQ(champions->header, text.substr(0, text.find("PosY: 0")));
}

// Edits of a results file, each refused at its line.
TEST(ReadResultsFile, RefusesRecordsThatAreNotAsWritten) {
  const std::string text = read_bytes((case_dir("g-01") / "expected" / "resultados.txt").string());
  // Each text must occur first in the record meant. The title line is the same in each record, so
  // that edit runs on to the first instruction, 2/6, to reach the second record.
  const struct {
    const char* from;
    const char* to;
    int line;
  } edits[] = {
      {"PosY: 1*PI/8, Error: [1.194151]", "PosY: 1*PI/8, Error: [1.19415]", 34},
      {"PosY: 1*PI/8", "PosY: 2*PI/8", 34},
      {"Organismo\nfloat fSerVivo(float X)\n{\nfloat W=0, Y=0, Z=0;\n\n1: Y = 2/6",
       "Organism\nfloat fSerVivo(float X)\n{\nfloat W=0, Y=0, Z=0;\n\n1: Y = 2/6", 35},
      {"}\n\n\nPosY: 1", "}\n\nPosY: 1", 33},
  };
  for (const auto& edit : edits) {
    std::string edited = text;
    // If the text is not found, replace throws on npos, so an edit that changes nothing cannot go
    // unnoticed.
    edited.replace(edited.find(edit.from), std::strlen(edit.from), edit.to);
    auto champions = std::make_unique<ReadChampions>();
    ReadProblem problem;
    EXPECT_FALSE(read_results_file(edited, *champions, problem)) << edit.to;
    EXPECT_EQ(problem.line, edit.line) << edit.to << ": " << problem.expected;
  }
  // Cut after phase 4: the record of phase 5 is missing at the end.
  const std::string cut = text.substr(0, text.find("PosY: 5"));
  auto champions = std::make_unique<ReadChampions>();
  ReadProblem problem;
  EXPECT_FALSE(read_results_file(cut, *champions, problem));
  // The text simply ends, so the test relies on the message naming the phase that was expected
  // next.
  EXPECT_NE(problem.expected.find("5*PI/8"), std::string::npos) << problem.expected;
}

TEST(ReadResultsFile, AHeaderAloneHasNoChampions) {
  const std::string text = read_bytes((case_dir("g-01") / "expected" / "resultados.txt").string());
  auto champions = std::make_unique<ReadChampions>();
  ReadProblem problem;
  EXPECT_FALSE(read_results_file(text.substr(0, text.find("PosY: 0")), *champions, problem));
  EXPECT_EQ(problem.line, 0);
  EXPECT_NE(problem.expected.find(".jsonl"), std::string::npos) << problem.expected;
}

// A log written by the program's own log writer.
std::string written_log(void (*write)(RunLog&)) {
  testing::ScopedTempDir dir;
  const std::string path = dir.file("log.jsonl");
  {
    // The inner block destroys the log before the file is read, so the text is not taken while its
    // writer still exists. The text is returned by value and does not depend on the temporary
    // directory.
    RunLog log;
    // EXPECT and not ASSERT: the fatal form returns without a value, which a function returning a
    // string cannot do.
    EXPECT_TRUE(log.open(path.c_str()));
    write(log);
  }
  return read_bytes(path);
}

TEST(ReadLog, KeepsTheLatestChampionOfEachPhase) {
  const std::string text = written_log([](RunLog& log) {
    log.champion(1, 3, "fresh", 2, 6.13896084f, 1, kExampleListing);
    log.champion(5, 3, "mutate", 4, 96.0f, 2,
                 "float fSerVivo(float X)\n{\nfloat W=0, Y=0, Z=0;\n\n1: Z = 9;\nreturn Y;\n}\n");
    log.champion(9, 3, "body", 2, 0.8125f, 1,
                 "float fSerVivo(float X)\n{\nfloat W=0, Y=0, Z=0;\n\n1: Y = X-X;\nreturn Y;\n}\n");
    log.stopped(12, "SIGINT");
  });
  auto champions = std::make_unique<ReadChampions>();
  ReadProblem problem;
  // Starts as the opposite of the expected result, so the check below fails if read_log leaves it
  // untouched.
  bool incomplete = true;
  ASSERT_TRUE(read_log(text, *champions, problem, incomplete)) << problem.expected;
  EXPECT_FALSE(incomplete);
  EXPECT_EQ(champions->source, ChampionSource::log);
  EXPECT_TRUE(champions->phase[2].present);
  // Phase 2 is logged at steps 1 and 9, and the later entry replaces the earlier one with its
  // error, instructions and line together. The line is that of the log, 3, not one inside the
  // listing.
  EXPECT_EQ(champions->phase[2].recorded_error, "0.8125");
  EXPECT_STREQ(champions->phase[2].instructions[1].expression, "x-x");
  EXPECT_EQ(champions->phase[2].line, 3);
  EXPECT_TRUE(champions->phase[4].present);
  EXPECT_EQ(champions->phase[4].recorded_error, "96");
  EXPECT_FALSE(champions->phase[0].present);
}

TEST(ReadLog, LeavesOutALastLineCutShort) {
  std::string text = written_log([](RunLog& log) {
    log.champion(1, 3, "fresh", 2, 0.5f, 2, kExampleListing);
    log.champion(2, 3, "fresh", 3, 0.25f, 2, kExampleListing);
  });
  // Cut inside the line, and cut of its line end alone: a line that still
  // reads as a whole object may have lost digits, so it is never used.
  for (const size_t cut : {size_t{20}, size_t{1}}) {
    // Cutting 20 bytes breaks the JSON object, while cutting 1 removes only the line end. Both
    // must still return true, with incomplete set and the first champion kept; phase 3 appears
    // only in the last line and so stays absent.
    const std::string cut_text = text.substr(0, text.size() - cut);
    auto champions = std::make_unique<ReadChampions>();
    ReadProblem problem;
    bool incomplete = false;
    ASSERT_TRUE(read_log(cut_text, *champions, problem, incomplete)) << problem.expected;
    EXPECT_TRUE(incomplete) << cut;
    EXPECT_TRUE(champions->phase[2].present) << cut;
    EXPECT_FALSE(champions->phase[3].present) << cut;
  }
}

// The champions of the uninterrupted run: those a resumed run logged again
// are taken once, and a stretch that went further before it was killed does
// not count beyond the checkpoint it was resumed from.
TEST(ReadLog, TakesTheChampionsOfTheResumedRun) {
  const std::string text = written_log([](RunLog& log) {
    log.champion(1, 3, "fresh", 2, 0.5f, 2, kExampleListing);
    log.champion(9, 3, "fresh", 2, 0.25f, 2, kExampleListing);
    log.resumed(4);
    log.champion(6, 3, "fresh", 5, 0.125f, 2, kExampleListing);
  });
  auto champions = std::make_unique<ReadChampions>();
  ReadProblem problem;
  bool incomplete = false;
  ASSERT_TRUE(read_log(text, *champions, problem, incomplete)) << problem.expected;
  EXPECT_TRUE(champions->phase[2].present);
  EXPECT_EQ(champions->phase[2].recorded_error, "0.5");
  EXPECT_EQ(champions->phase[2].line, 1);
  EXPECT_EQ(champions->phase[5].line, 4);
}

TEST(ReadLog, RefusesLinesItCannotReplay) {
  const struct {
    const char* name;
    std::string text;
    int line;
  } cases[] = {
      {"no source (a log of another writer)",
       "{\"event\":\"champion\",\"step\":1,\"slot\":7,\"variation\":\"fresh\",\"phase\":6,"
       "\"error\":6.13896084,\"instructions\":1}\n",
       1},
      {"not JSON", "{\"event\":\"complete\",\"step\":3}\nnot json\n", 2},
      {"phase out of range",
       "{\"event\":\"champion\",\"step\":1,\"phase\":9,\"error\":1,\"instructions\":1,"
       "\"source\":\"x\"}\n",
       1},
      {"phase with a leading zero",
       "{\"event\":\"champion\",\"step\":1,\"phase\":08,\"error\":1,\"instructions\":1,"
       "\"source\":\"x\"}\n",
       1},
      {"error not finite",
       "{\"event\":\"champion\",\"step\":1,\"phase\":0,\"error\":1e99,\"instructions\":1,"
       "\"source\":\"x\"}\n",
       1},
      {"an event the program does not write",
       "{\"event\":\"champion\",\"step\":1,\"slot\":7,\"variation\":\"fresh\",\"phase\":6,"
       "\"error\":6.13896084,\"instructions\":1,\"source\":\"float fSerVivo(float "
       "X)\\n{\\nfloat W=0, Y=0, Z=0;\\n\\n1: Y = X;\\nreturn Y;\\n}\\n\"}\n"
       "{\"event\":\"note\",\"step\":2}\n",
       2},
      {"listing edited",
       "{\"event\":\"champion\",\"step\":1,\"phase\":1,\"error\":1,\"instructions\":1,"
       "\"source\":\"float fSerVivo(float "
       "X)\\n{\\nfloat W=0, Y=0, Z=0;\\n\\n1: Y = X^2;\\nreturn Y;\\n}\\n\"}\n",
       1},
      {"steps going back (the lines reversed)",
       "{\"event\":\"champion\",\"step\":5,\"phase\":1,\"error\":1,\"instructions\":1,"
       "\"source\":\"x\"}\n{\"event\":\"champion\",\"step\":2,\"phase\":1,\"error\":1,"
       "\"instructions\":1,\"source\":\"x\"}\n",
       2},
      {"no champion at all", "{\"event\":\"complete\",\"step\":3}\n", 0},
  };
  for (const auto& c : cases) {
    auto champions = std::make_unique<ReadChampions>();
    ReadProblem problem;
    bool incomplete = false;
    EXPECT_FALSE(read_log(c.text, *champions, problem, incomplete)) << c.name;
    EXPECT_EQ(problem.line, c.line) << c.name << ": " << problem.expected;
  }
}

}  // namespace
}  // namespace ondara
