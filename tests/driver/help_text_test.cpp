// The --help text as users read it: the manual carries the program's own
// English output, and the manual's table of options names the options that
// --help lists, in both languages.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace ondara::testing {
namespace {

namespace fs = std::filesystem;

const char kBlockStart[] = "<!-- output of: LC_ALL=C.UTF-8 LANGUAGE=en ondara16 --help -->\n```\n";
const char kBlockEnd[] = "```\n<!-- end of the output of ondara16 --help -->";

std::string manual() {
  return read_bytes((fs::path(ONDARA16_SOURCE_DIR) / "doc" / "manual.md").string());
}

// The words that follow each occurrence of lead in text: the longest run of
// characters of the set word_chars right after it ("" runs are skipped).
std::set<std::string> words_after(const std::string& text, const std::string& lead,
                                  const char* word_chars) {
  std::set<std::string> found;
  for (size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
    const size_t from = at + lead.size();
    const size_t to = text.find_first_not_of(word_chars, from);
    if (to != from) found.insert(text.substr(from, to - from));
  }
  return found;
}

constexpr const char kOptionChars[] = "-abcdefghijklmnopqrstuvwxyz";

// The options that begin the entries of --help ("  --seed N ..."), and the
// exit codes that begin the lines of its last list ("  143  ...").
std::set<std::string> options_of_help(const std::string& help) {
  return words_after(help, "\n  --", kOptionChars);
}
std::set<std::string> exit_codes_of_help(const std::string& help) {
  return words_after(help, "\n  ", "0123456789");
}

TEST(HelpText, ManualCarriesTheEnglishHelpWordForWord) {
  ONDARA16_SKIP_WITHOUT_CATALOGS();
  ScopedTempDir dir;
  const ProgramOutput run = run_program_in(dir.path(), "LC_ALL=C.UTF-8 LANGUAGE=en", "--help");
  ASSERT_EQ(run.exit_code, 0);
  ASSERT_EQ(run.out.rfind("Usage: ondara16 [options]\n", 0), 0u) << run.out;
  const std::string text = manual();
  const size_t start = text.find(kBlockStart);
  const size_t end = text.find(kBlockEnd);
  ASSERT_NE(start, std::string::npos) << "doc/manual.md has no block of the --help output";
  ASSERT_NE(end, std::string::npos);
  const size_t from = start + std::string(kBlockStart).size();
  EXPECT_EQ(text.substr(from, end - from), run.out)
      << "doc/manual.md: replace the block with the output of LC_ALL=C.UTF-8 LANGUAGE=en ondara16 "
         "--help";
}

TEST(HelpText, ManualTableAndBothLanguagesNameTheSameOptionsAndCodes) {
  ONDARA16_SKIP_WITHOUT_CATALOGS();
  ScopedTempDir dir;
  const ProgramOutput english = run_program_in(dir.path(), "LC_ALL=C.UTF-8 LANGUAGE=en", "--help");
  const ProgramOutput spanish = run_program_in(dir.path(), "LC_ALL=C", "--help");
  ASSERT_EQ(spanish.out.rfind("Uso: ondara16 [opciones]\n", 0), 0u) << spanish.out;
  EXPECT_NE(spanish.out.find("C\xF3"
                             "digos de salida:\n"),
            std::string::npos);
  const std::set<std::string> options = options_of_help(english.out);
  EXPECT_GE(options.size(), 12u);
  EXPECT_EQ(options_of_help(spanish.out), options);
  EXPECT_EQ(exit_codes_of_help(spanish.out), exit_codes_of_help(english.out));
  EXPECT_TRUE(exit_codes_of_help(english.out).count("143"));

  // The rows "| `--seed N` | ..." of the manual's table of options.
  EXPECT_EQ(words_after(manual(), "\n| `--", kOptionChars), options);
}

// The names that begin entries of --help other than options: a word of
// letters and '-' right after two spaces at the start of a line, followed
// by a space ("  sweep --seeds LIST ..."; not "  o: ..." of the usage).
std::set<std::string> subcommands_of_help(const std::string& help) {
  std::set<std::string> found;
  for (const std::string& word : words_after(help, "\n  ", kOptionChars)) {
    if (word[0] != '-' && help.find("\n  " + word + " ") != std::string::npos) found.insert(word);
  }
  return found;
}

// --help names every subcommand as an entry of its own in both languages,
// and each one named answers its own --help: a user who reads only the
// program's help finds sweep, summarize, compare, replay, export-c,
// events and settings.
TEST(HelpText, NamesEverySubcommandInBothLanguages) {
  ONDARA16_SKIP_WITHOUT_CATALOGS();
  ScopedTempDir dir;
  const ProgramOutput english = run_program_in(dir.path(), "LC_ALL=C.UTF-8 LANGUAGE=en", "--help");
  const ProgramOutput spanish = run_program_in(dir.path(), "LC_ALL=C", "--help");
  const std::set<std::string> expected = {"compare",  "events",    "export-c", "replay",
                                          "settings", "summarize", "sweep"};
  EXPECT_EQ(subcommands_of_help(english.out), expected) << english.out;
  EXPECT_EQ(subcommands_of_help(spanish.out), expected) << spanish.out;
  EXPECT_NE(english.out.find("\nSubcommands "), std::string::npos) << english.out;
  for (const std::string& name : expected) {
    const ProgramOutput own =
        run_program_in(dir.path(), "LC_ALL=C.UTF-8 LANGUAGE=en", name + " --help");
    EXPECT_EQ(own.exit_code, 0) << name;
    EXPECT_EQ(own.out.rfind("Usage: ondara16 " + name + " ", 0), 0u) << own.out;
  }
}

// A shell starts a background job with SIGINT ignored, which stays ignored,
// so --help tells how such a run is stopped, in both languages: SIGTERM,
// with the kill command that sends it.
TEST(HelpText, TellsHowToStopABackgroundRun) {
  ONDARA16_SKIP_WITHOUT_CATALOGS();
  ScopedTempDir dir;
  const ProgramOutput english = run_program_in(dir.path(), "LC_ALL=C.UTF-8 LANGUAGE=en", "--help");
  const ProgramOutput spanish = run_program_in(dir.path(), "LC_ALL=C", "--help");
  EXPECT_NE(english.out.find("background jobs (command\n&) with SIGINT ignored: stop them with "
                             "kill -TERM PID (SIGTERM)."),
            std::string::npos)
      << english.out;
  EXPECT_NE(spanish.out.find("segundo plano (orden &) con SIGINT ignorada: det\xE9ngalos con\n"
                             "kill -TERM PID (SIGTERM)."),
            std::string::npos)
      << spanish.out;
}

// Every line of the program's and each subcommand's --help fits an
// 80-column terminal in both languages (characters counted, not bytes: a
// UTF-8 accent takes two bytes and one column).
TEST(HelpText, EveryLineFitsEightyColumns) {
  ONDARA16_SKIP_WITHOUT_CATALOGS();
  ScopedTempDir dir;
  for (const char* env : {"LC_ALL=C.UTF-8 LANGUAGE=en", "LC_ALL=C.UTF-8 LANGUAGE=es"}) {
    for (const char* command : {"", "sweep ", "summarize ", "compare ", "replay ", "export-c "}) {
      const ProgramOutput run = run_program_in(dir.path(), env, std::string(command) + "--help");
      EXPECT_EQ(run.exit_code, 0) << env << " " << command;
      size_t columns = 0;
      std::string line;
      for (const char c : run.out) {
        if (c == '\n') {
          EXPECT_LE(columns, 80u) << env << " " << command << "--help: " << line;
          columns = 0;
          line.clear();
          continue;
        }
        line += c;
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
      }
    }
  }
}

}  // namespace
}  // namespace ondara::testing
