// What the documents say about the command line, the configuration and the
// exit codes agrees with the program: the README, the manual (doc/manual.md)
// and the man page name only options that some --help lists, only keys of the
// configuration table and only exit codes that --help lists; the manual's
// table of keys and the man page name every key; the man page's EXIT STATUS
// lists exactly the codes of --help.
// GCC 12 warns of a member "maybe uninitialized" inside libstdc++'s
// std::function, as its regex automaton moves one, when the sanitizers'
// instrumentation is inlined into it: a false alarm in the library's own
// code. The headers that hold it are read below, so the pragma comes first.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "config/parameter_keys.h"
#include "support/missing_tool.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace ondara::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEnglish = "LC_ALL=C.UTF-8 LANGUAGE=en";

std::string source_file(const std::string& name) {
  return read_bytes((fs::path(ONDARA16_SOURCE_DIR) / name).string());
}

// Every match of pattern's first group (or whole match) in text.
std::set<std::string> matches(const std::string& text, const std::string& pattern) {
  std::set<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it) {
    found.insert(it->size() > 1 && (*it)[1].matched ? (*it)[1].str() : it->str());
  }
  return found;
}

// Long options as a text writes them: "--seed", "--max-steps" (a word of
// letters and inner dashes after two dashes, not inside a longer word).
std::set<std::string> long_options(const std::string& text) {
  return matches(text, "(?:^|[^A-Za-z0-9_-])(--[a-z][a-z0-9]*(?:-[a-z0-9]+)*)(?![A-Za-z0-9_])");
}

// Options of other programs that the documents show in their commands
// (cmake, ctest, sbatch, GNU parallel), and the unknown option of an example
// of a refusal: none of them is the program's.
const std::set<std::string> kOtherPrograms = {"--build",   "--install",   "--prefix",
                                              "--preset",  "--workflow",  "--array",
                                              "--workdir", "--frobnicate"};

// The exit codes that the test tools give, not the program: ThreadSanitizer's
// report of a data race.
const std::set<std::string> kOtherCodes = {"88"};

// Names in backticks shaped like configuration keys (`iNumCiclos`,
// `fMaximoError`, `sAmbiente`), misspelt ones included.
std::set<std::string> key_like_names(const std::string& text) {
  return matches(text, "`((?:i|f|s)(?:Pos|Num|Long|X|Maximo|Ambiente|Arch)[A-Za-z]*)`");
}

std::set<std::string> configuration_keys() {
  std::set<std::string> keys;
  for (const ParameterKeyInfo& info : kParameterKeys) keys.insert(info.name);
  return keys;
}

// The exit codes of the program's --help: the numbers that begin the lines
// of its list ("  143  stopped by SIGTERM").
std::set<std::string> exit_codes_of_help(const std::string& help) {
  const size_t from = help.find("\nExit codes:\n");
  const size_t to = help.find("\n\n", from + 1);
  return matches(help.substr(from, to - from), "\n  ([0-9]+) ");
}

// The help texts of the program, of each subcommand it lists and of the
// plotting script with its commands: every option a user can give.
std::string every_help(const fs::path& dir) {
  const ProgramOutput main_help = run_program_in(dir, kEnglish, "--help");
  std::string all = main_help.out;
  const size_t list = main_help.out.find("\nSubcommands ");
  for (const std::string& name : matches(main_help.out.substr(list), "\n  ([a-z][a-z-]+) ")) {
    all += run_program_in(dir, kEnglish, name + " --help").out;
  }
  const std::string plot = std::string("'") + ONDARA16_PLOT + "'";
  for (const char* command : {"", "run ", "sweep ", "report "}) {
    const int status = std::system(
        ("cd '" + dir.string() + "' && " + plot + " " + command + "--help > plot-help.txt 2>&1")
            .c_str());
    EXPECT_EQ(status, 0) << "ondara16-plot " << command << "--help";
    all += read_bytes((dir / "plot-help.txt").string());
  }
  return all;
}

// Every element of named that known lacks, listed for the failure message.
std::string unknown(const std::set<std::string>& named, const std::set<std::string>& known) {
  std::string missing;
  for (const std::string& name : named) {
    if (known.count(name) == 0) missing += " " + name;
  }
  return missing;
}

class Documentation : public ::testing::Test {
 protected:
  void SetUp() override {
    ONDARA16_SKIP_WITHOUT_CATALOGS();
    help_ = run_program_in(dir_.path(), kEnglish, "--help").out;
    options_ = long_options(every_help(dir_.path()));
    ASSERT_GT(options_.count("--seed"), 0u);
    ASSERT_GT(options_.count("--header"), 0u);  // a subcommand's option
    codes_ = exit_codes_of_help(help_);
    ASSERT_GT(codes_.count("143"), 0u);
  }

  // What a document says is known to the program.
  void expect_agrees(const std::string& document, const std::string& text) {
    std::set<std::string> options = long_options(text);
    for (const std::string& other : kOtherPrograms) options.erase(other);
    std::set<std::string> codes = matches(text, "[Ee]xit code ([0-9]+)");
    for (const std::string& other : kOtherCodes) codes.erase(other);
    EXPECT_EQ(unknown(options, options_), "") << document << " names options that no --help lists";
    EXPECT_EQ(unknown(key_like_names(text), configuration_keys()), "")
        << document << " names keys the configuration does not have";
    EXPECT_EQ(unknown(codes, codes_), "")
        << document << " names exit codes that --help does not list";
  }

  ScopedTempDir dir_;
  std::string help_;
  std::set<std::string> options_;
  std::set<std::string> codes_;
};

TEST_F(Documentation, ReadmeNamesOnlyWhatTheProgramHas) {
  expect_agrees("README.md", source_file("README.md"));
}

// The manual names only what the program has, and its table of keys has a
// row for each of the 22 keys.
TEST_F(Documentation, ManualNamesOnlyWhatTheProgramHasAndEveryKey) {
  const std::string text = source_file("doc/manual.md");
  expect_agrees("doc/manual.md", text);
  const size_t from = text.find("### What each key does to the search\n");
  ASSERT_NE(from, std::string::npos);
  const size_t to = text.find("\n#", from + 1);
  const std::string table = text.substr(from, to - from);
  std::set<std::string> in_rows;
  for (const std::string& row : matches(table, "\n(\\| [^|]+)\\|")) {
    for (const std::string& key : matches(row, "`([a-zA-Z]+)`")) in_rows.insert(key);
  }
  EXPECT_EQ(in_rows, configuration_keys());
}

// The man page (made by help2man from --help) names every option of the
// program's --help, every key and exactly the exit codes of --help in EXIT
// STATUS.
TEST_F(Documentation, ManPageAgreesWithHelp) {
  const fs::path page = fs::path(ONDARA16_EXE).parent_path() / "man" / "ondara16.1.gz";
  if (!fs::exists(page)) ONDARA16_MISSING_TOOL("no man page was built (help2man missing?)");
  if (std::system("command -v man > /dev/null 2>&1") != 0) {
    ONDARA16_MISSING_TOOL("man is not installed (man-db)");
  }
  ASSERT_EQ(std::system(("LC_ALL=C MANWIDTH=200 MANPAGER=cat man -l '" + page.string() + "' > '" +
                         (dir_.path() / "page.txt").string() + "' 2>/dev/null")
                            .c_str()),
            0);
  const std::string text = read_bytes((dir_.path() / "page.txt").string());
  expect_agrees("the man page", text);
  for (const std::string& option : long_options(help_)) {
    EXPECT_NE(text.find(option), std::string::npos) << option << " missing from the man page";
  }
  for (const std::string& key : configuration_keys()) {
    EXPECT_NE(text.find(key), std::string::npos) << key << " missing from the man page";
  }
  const size_t from = text.find("\nEXIT STATUS\n");
  const size_t to = text.find("\nSUBCOMMANDS\n");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  EXPECT_EQ(matches(text.substr(from, to - from), "\n {7}([0-9]+) "), codes_);
}

}  // namespace
}  // namespace ondara::testing
