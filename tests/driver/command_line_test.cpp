// Every command of the program reads its command line by one parser: the
// same words mean the same everywhere, and a repeated option with another
// value, or an unknown option, is refused alike (exit code 2) by the program
// and each subcommand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/options.h"
#include "support/memory_stream.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

// A small command of the tests' own, to show the grammar apart from any
// command's rules: a flag, a value option, a short value option, operands.
struct ToyLine {
  bool flag = false;
  std::string name;
  std::string out;
  std::vector<std::string> operands;
};

const OptionRule<ToyLine> kToyRules[] = {
    {"--flag", false,
     [](const char*, ToyLine& line, std::string&) {
       line.flag = true;
       return true;
     },
     ""},
    {"--name", true,
     [](const char* v, ToyLine& line, std::string&) { return store_path(v, line.name); },
     "toy: --name necesita un nombre, no '%s'\n"},
    {"-o", true,
     [](const char* v, ToyLine& line, std::string& refusal) {
       if (v != nullptr && std::string(v) == "bad") {
         refusal = "toy: -o refused\n";
         return false;
       }
       return store_path(v, line.out);
     },
     "toy: -o necesita un archivo, no '%s'\n"},
};
const CommandLine<ToyLine> kToyLine = {"toy", kToyRules, 3,
                                       [](const char* word, ToyLine& line, std::string& refusal) {
                                         if (std::string(word) == "forbidden") {
                                           refusal = "toy: not that one\n";
                                           return false;
                                         }
                                         line.operands.emplace_back(word);
                                         return true;
                                       }};

struct ToyResult {
  bool ok = false;
  ToyLine line;
  std::string err;
};

ToyResult parse_toy(std::vector<std::string> words) {
  std::vector<char*> argv;
  static char name[] = "toy";
  argv.push_back(name);
  for (std::string& word : words) argv.push_back(word.data());
  testing::MemoryStream err;
  ToyResult result;
  result.ok = parse_command_line(kToyLine, 1, static_cast<int>(argv.size()), argv.data(),
                                 result.line, err.stream()) == ParseResult::ok;
  result.err = err.text();
  return result;
}

TEST(CommandLine, TheGrammarOfEveryCommand) {
  const struct {
    std::vector<std::string> words;
    const char* err;  // the whole message; empty when the line is taken
    std::string name, out;
    std::vector<std::string> operands;
  } cases[] = {
      {{}, "", "", "", {}},
      {{"--name", "a", "x", "-o", "b", "y"}, "", "a", "b", {"x", "y"}},
      {{"--name=a=b"}, "", "a=b", "", {}},
      // A value option takes the next word whatever it is.
      {{"--name", "--flag"}, "", "--flag", "", {}},
      {{"-o", "-"}, "", "", "-", {}},
      // "-" alone is an operand (standard input, say), not an option.
      {{"-"}, "", "", "", {"-"}},
      {{"--flag", "--flag"}, "", "", "", {}},
      {{"--name", "a", "--name=a"}, "", "a", "", {}},
      {{"--flag=1"}, "toy: opci\xF3n desconocida '--flag=1' (pruebe toy --help)\n", "", "", {}},
      {{"--other"}, "toy: opci\xF3n desconocida '--other' (pruebe toy --help)\n", "", "", {}},
      {{"-x"}, "toy: opci\xF3n desconocida '-x' (pruebe toy --help)\n", "", "", {}},
      {{"-o=a"}, "toy: opci\xF3n desconocida '-o=a' (pruebe toy --help)\n", "", "", {}},
      {{"--name"}, "toy: --name necesita un nombre, no ''\n", "", "", {}},
      {{"--name="}, "toy: --name necesita un nombre, no ''\n", "", "", {}},
      {{"-o", "bad"}, "toy: -o refused\n", "", "", {}},
      {{"forbidden"}, "toy: not that one\n", "", "", {}},
      {{"--name", "a", "--name", "b"},
       "toy: --name se ha dado dos veces con valores distintos ('a' y 'b'); d\xE9lo una sola vez\n",
       "",
       "",
       {}},
      {{"-o", "a.c", "x", "-o", "b.c"},
       "toy: -o se ha dado dos veces con valores distintos ('a.c' y 'b.c'); d\xE9lo una sola vez\n",
       "",
       "",
       {}},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& word : c.words) shown += word + " ";
    const ToyResult result = parse_toy(c.words);
    EXPECT_EQ(result.err, c.err) << shown;
    EXPECT_EQ(result.ok, std::string(c.err).empty()) << shown;
    if (!result.ok) continue;
    EXPECT_EQ(result.line.name, c.name) << shown;
    EXPECT_EQ(result.line.out, c.out) << shown;
    EXPECT_EQ(result.line.operands, c.operands) << shown;
  }
  EXPECT_TRUE(parse_toy({"--flag"}).line.flag);
}

// The program and each subcommand refuse an option repeated with another
// value, and an unknown option, with the same message (their speaker
// first) and exit code 2; the same value repeated is taken (here with
// --help, so that nothing else runs).
TEST(CommandLine, EveryCommandRefusesARepeatedOptionAlike) {
  const struct {
    const char* speaker;
    const char* first;  // the command and a value option given once
    const char* option;
    const char* second;  // another value it takes
  } commands[] = {
      {"ondara16", "--seed 1", "--seed", "2"},
      {"ondara16 sweep", "sweep --seeds 1", "--seeds", "1-2"},
      {"ondara16 sweep", "sweep --out a", "--out", "b"},
      {"ondara16 replay", "replay --config a.ini", "--config", "b.ini"},
      {"ondara16 replay", "replay --trace 1:2", "--trace", "3:4"},
      {"ondara16 export-c", "export-c -o a.c", "-o", "b.c"},
      {"ondara16 export-c", "export-c --config a.ini", "--config", "b.ini"},
  };
  testing::ScopedTempDir dir;
  for (const auto& c : commands) {
    const std::string first_value =
        std::string(c.first).substr(std::string(c.first).rfind(' ') + 1);
    const std::string again =
        std::string(c.first) + " " + c.option + " '" + first_value + "' --help";
    const testing::ProgramOutput same =
        testing::run_program_in(dir.path(), "LC_ALL=C LANGUAGE=", again);
    EXPECT_EQ(same.exit_code, 0) << again << ": " << same.err;
    EXPECT_EQ(same.err, "") << again;

    const std::string twice = std::string(c.first) + " " + c.option + " " + c.second;
    const testing::ProgramOutput refused =
        testing::run_program_in(dir.path(), "LC_ALL=C LANGUAGE=", twice);
    EXPECT_EQ(refused.exit_code, 2) << twice;
    EXPECT_EQ(refused.err, std::string(c.speaker) + ": " + c.option +
                               " se ha dado dos veces con valores distintos ('" + first_value +
                               "' y '" + c.second + "'); d\xE9lo una sola vez\n")
        << twice;
    EXPECT_EQ(refused.out, "") << twice;
  }
  const char* speakers[][2] = {{"ondara16", ""},
                               {"ondara16 sweep", "sweep "},
                               {"ondara16 summarize", "summarize "},
                               {"ondara16 replay", "replay "},
                               {"ondara16 export-c", "export-c "}};
  for (const auto& [speaker, command] : speakers) {
    const std::string line = std::string(command) + "--frobnicate";
    const testing::ProgramOutput refused =
        testing::run_program_in(dir.path(), "LC_ALL=C LANGUAGE=", line);
    EXPECT_EQ(refused.exit_code, 2) << line;
    EXPECT_EQ(refused.err, std::string(speaker) +
                               ": opci\xF3n desconocida '--frobnicate' (pruebe " + speaker +
                               " --help)\n")
        << line;
  }
}

}  // namespace
}  // namespace ondara
