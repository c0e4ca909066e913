// The replay and export-c subcommands run as a user runs them: the real
// program in a folder of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/missing_tool.h"
#include "support/program_run.h"
#include "support/reference_cases.h"
#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::run_program_in;
using testing::write_bytes;

// The messages as the code writes them: Spanish, Windows-1252.
constexpr const char* kCLocale = "-u LANGUAGE LC_ALL=C";

// A folder holding the configuration and the results file of reference run
// number index.
class ReferenceFolder {
 public:
  explicit ReferenceFolder(size_t index) {
    const fs::path source = testing::reference_cases().at(index);
    fs::copy_file(source / "Ondara16.ini", dir_.path() / "Ondara16.ini");
    fs::copy_file(source / "expected" / "resultados.txt", dir_.path() / "resultados.txt");
  }
  const fs::path& path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }

 private:
  testing::ScopedTempDir dir_;
};

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(ReplayCommand, AgreesOnEveryPhaseOfEachReferenceRun) {
  for (size_t i = 0; i < testing::reference_cases().size(); ++i) {
    ReferenceFolder folder(i);
    const auto run = run_program_in(folder.path(), kCLocale, "replay");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(count_of(run.out, ", coincide\n"), 9) << run.out;
    EXPECT_NE(run.out.find("los 9 errores coinciden"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

TEST(ReplayCommand, SpeaksTheLanguageOfTheRun) {
  ReferenceFolder folder(0);
  const auto run = run_program_in(folder.path(), "LANGUAGE=en LC_ALL=C.UTF-8", "replay");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(count_of(run.out, ", agrees\n"), 9) << run.out;
  EXPECT_NE(run.out.find("ondara16 replay: the 9 errors agree\n"), std::string::npos) << run.out;
}

// A configuration whose cycle limit is not the one the results file's
// header records is refused with both values; --force-config scores with it
// all the same, and then errors differ, with a warning that names the
// header's first differing line.
TEST(ReplayCommand, AnotherCycleLimitIsRefusedOrGivesOtherErrorsAndAWarning) {
  ReferenceFolder folder(3);  // a cycle limit of 10, and loops among the champions
  std::string config = read_bytes(folder.file("Ondara16.ini"));
  const size_t at = config.find("iNumCiclos = ");
  ASSERT_NE(at, std::string::npos);
  config.replace(at, config.find(';', at) - at, "iNumCiclos = 2");
  write_bytes(folder.file("Ondara16.ini"), config);
  const auto refused = run_program_in(folder.path(), kCLocale, "replay");
  EXPECT_EQ(refused.exit_code, 10) << refused.out << refused.err;
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("  iNumCiclos: 2 en 'Ondara16.ini', 10 en 'resultados.txt'\n"),
            std::string::npos)
      << refused.err;
  const auto run = run_program_in(folder.path(), kCLocale, "replay --force-config");
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("DIFIERE"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("  iNumCiclos: 2 en 'Ondara16.ini', 10 en 'resultados.txt'\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("(l\xEDnea 11)"), std::string::npos) << run.err;
}

// The example configuration with a cycle limit of its own (37), and a
// sweep of one seed of it; the run's folder holds its log and no
// configuration.
class ExampleRunFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string config =
        read_bytes((fs::path(ONDARA16_SOURCE_DIR) / "examples" / "Ondara16.ini").string());
    const size_t at = config.find("iNumCiclos = 200;");
    ASSERT_NE(at, std::string::npos);
    config.replace(at, 17, "iNumCiclos = 37;");
    write_bytes(dir_.file("Ondara16.ini"), config);
    const auto sweep = run_program_in(dir_.path(), kCLocale,
                                      "sweep --seeds 1 --max-steps 3000 --out s Ondara16.ini");
    ASSERT_TRUE(sweep.exit_code == 0 || sweep.exit_code == 3) << sweep.err;
    run_ = dir_.path() / "s" / "Ondara16" / "seed-1";
    ASSERT_TRUE(fs::exists(run_ / "log.jsonl"));
    ASSERT_FALSE(fs::exists(run_ / "Ondara16.ini"));
  }
  // The example configuration with one edit, as other.ini in the run folder.
  void write_other(const std::string& from, const std::string& to) {
    std::string config = read_bytes(dir_.file("Ondara16.ini"));
    const size_t at = config.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    config.replace(at, from.size(), to);
    write_bytes((run_ / "other.ini").string(), config);
  }
  testing::ScopedTempDir dir_;
  fs::path run_;
};

constexpr const char* kEnglish = "LANGUAGE=en LC_ALL=C.UTF-8";

// A log names its configuration in its start line: in a run's folder,
// without any configuration file, replay and export-c use the log's (here
// its cycle limit of 37).
TEST_F(ExampleRunFolder, ALogIsReplayedAndExportedWithTheConfigurationItRecords) {
  const auto replay = run_program_in(run_, kEnglish, "replay log.jsonl");
  EXPECT_EQ(replay.exit_code, 0) << replay.out << replay.err;
  EXPECT_NE(replay.out.find("errors agree\n"), std::string::npos) << replay.out;
  EXPECT_EQ(replay.err, "");
  const auto exported = run_program_in(run_, kEnglish, "export-c -o champions.c log.jsonl");
  EXPECT_EQ(exported.exit_code, 0) << exported.err;
  EXPECT_NE(read_bytes((run_ / "champions.c").string()).find("more than 37 instructions"),
            std::string::npos);
}

// A configuration given with --config that differs from the log's start
// line where scoring changes is refused, each key with both values, before
// anything is printed or written; --force-config uses it after a warning. A
// difference that does not change scoring is no refusal.
TEST_F(ExampleRunFolder, AConfigurationOtherThanTheLogsIsRefusedUnlessForced) {
  const struct {
    const char* from;
    const char* to;
    const char* line;  // of the message; empty: no difference
  } cases[] = {
      {"iNumCiclos = 37;", "iNumCiclos = 2;",
       "  iNumCiclos: 2 in 'other.ini', 37 in 'log.jsonl'\n"},
      {"sAmbiente = x * x + 2;", "sAmbiente = x*x+3;",
       "  sAmbiente: \"x*x+3\" in 'other.ini', \"x*x+2\" in 'log.jsonl'\n"},
      {"iXini = 0;", "iXini = 1;", "  iXini: 1 in 'other.ini', 0 in 'log.jsonl'\n"},
      {"iXfin = 10;", "iXfin = 9;", "  iXfin: 9 in 'other.ini', 10 in 'log.jsonl'\n"},
      {"fMaximoError = 5.0;", "fMaximoError = 4.5;",
       "  fMaximoError: 4.5 in 'other.ini', 5 in 'log.jsonl'\n"},
      {"iPosibIf = 30;", "iPosibIf = 31;", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    write_other(c.from, c.to);
    fs::remove(run_ / "champions.c");
    const auto replay = run_program_in(run_, kEnglish, "replay --config other.ini log.jsonl");
    const auto exported =
        run_program_in(run_, kEnglish, "export-c --config other.ini -o champions.c log.jsonl");
    if (*c.line == '\0') {
      EXPECT_EQ(replay.exit_code, 0) << replay.err;
      EXPECT_EQ(replay.err, "");
      EXPECT_EQ(exported.exit_code, 0) << exported.err;
      continue;
    }
    for (const auto* run : {&replay, &exported}) {
      EXPECT_EQ(run->exit_code, 10) << run->err;
      EXPECT_EQ(run->out, "");
      EXPECT_NE(run->err.find("the configuration 'other.ini' is not the one 'log.jsonl' records "
                              "where it changes scoring; nothing was done"),
                std::string::npos)
          << run->err;
      EXPECT_NE(run->err.find(c.line), std::string::npos) << run->err;
    }
    EXPECT_FALSE(fs::exists(run_ / "champions.c"));
    const auto forced =
        run_program_in(run_, kEnglish, "replay --config other.ini --force-config log.jsonl");
    EXPECT_TRUE(forced.exit_code == 0 || forced.exit_code == 1) << forced.err;
    EXPECT_NE(forced.err.find("warning: the configuration 'other.ini' is not the one"),
              std::string::npos)
        << forced.err;
    EXPECT_NE(forced.err.find(c.line), std::string::npos) << forced.err;
    const auto forced_export = run_program_in(
        run_, kEnglish, "export-c --force-config --config other.ini -o champions.c log.jsonl");
    EXPECT_EQ(forced_export.exit_code, 0) << forced_export.err;
    EXPECT_TRUE(fs::exists(run_ / "champions.c"));
  }
}

// A start line whose values no configuration file can hold, or that the
// configuration check refuses, is refused as a configuration is (exit code
// 10), naming the log and its line.
TEST_F(ExampleRunFolder, AStartLineThatIsNoConfigurationIsRefused) {
  const std::string log = read_bytes((run_ / "log.jsonl").string());
  const struct {
    const char* from;
    const char* to;
    const char* message;
  } cases[] = {
      {"\"iXfin\":10,", "\"iXfin\":99,", "log.jsonl: iXini = 0 (line 1), iXfin = 99 (line 1): "},
      {"\"sAmbiente\":\"x*x+2\"", "\"sAmbiente\":\"x*x +2\"",
       "'log.jsonl', line 1: the start line has sAmbiente = \"x*x +2\", a value that no "
       "configuration file can hold"},
      {"\"iNumCiclos\":37,", "\"iNumCiclos\":\"37\",",
       "'log.jsonl', line 1: the start line has iNumCiclos = \"37\""},
      {"\"iPosibIf\":30,", "", "log.jsonl: the key iPosibIf is missing"},
  };
  for (const auto& c : cases) {
    std::string edited = log;
    const size_t at = edited.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    edited.replace(at, std::string(c.from).size(), c.to);
    write_bytes((run_ / "edited.jsonl").string(), edited);
    for (const char* command : {"replay edited.jsonl", "export-c edited.jsonl"}) {
      const auto run = run_program_in(run_, kEnglish, command);
      EXPECT_EQ(run.exit_code, 10) << c.to << ": " << run.err;
      EXPECT_EQ(run.out, "") << c.to;
      std::string expected = c.message;
      expected.replace(expected.find("log.jsonl"), 9, "edited.jsonl");
      EXPECT_NE(run.err.find(expected), std::string::npos) << c.to << ": " << run.err;
    }
  }
}

// A log without a start line (as logs were written before they had one)
// records no configuration: Ondara16.ini is read, as for a results file.
TEST_F(ExampleRunFolder, ALogWithoutAStartLineUsesTheConfigurationFile) {
  const std::string log = read_bytes((run_ / "log.jsonl").string());
  ASSERT_EQ(log.rfind("{\"event\":\"start\"", 0), 0u);
  write_bytes((run_ / "old.jsonl").string(), log.substr(log.find('\n') + 1));
  const auto alone = run_program_in(run_, kEnglish, "replay old.jsonl");
  EXPECT_EQ(alone.exit_code, 10) << alone.err;
  EXPECT_NE(alone.err.find("'Ondara16.ini'"), std::string::npos) << alone.err;
  fs::copy_file(dir_.file("Ondara16.ini"), run_ / "Ondara16.ini");
  const auto with_file = run_program_in(run_, kEnglish, "replay old.jsonl");
  EXPECT_EQ(with_file.exit_code, 0) << with_file.err;
}

// A log whose lines were reversed (tac) is refused at the first line out of
// order, never replayed from its earliest champions.
TEST_F(ExampleRunFolder, AReversedLogIsRefusedWithTheLine) {
  std::vector<std::string> lines;
  std::string log = read_bytes((run_ / "log.jsonl").string());
  for (size_t at = 0; at < log.size();) {
    const size_t end = log.find('\n', at);
    lines.push_back(log.substr(at, end + 1 - at));
    at = end + 1;
  }
  ASSERT_GE(lines.size(), 4u);
  std::string reversed;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) reversed += *line;
  // The champions alone reversed, below the start line.
  std::string champions_reversed = lines[0];
  for (size_t i = lines.size(); i-- > 1;) {
    if (lines[i].find("\"event\":\"champion\"") != std::string::npos) {
      champions_reversed += lines[i];
    }
  }
  write_bytes((run_ / "tac.jsonl").string(), reversed);
  write_bytes((run_ / "champions-tac.jsonl").string(), champions_reversed);
  // tac: the end of the run comes first; the champions reversed: the
  // second champion's step is below the first's.
  for (const auto& [name, line] : std::vector<std::pair<std::string, std::string>>{
           {"tac.jsonl", "2"}, {"champions-tac.jsonl", "3"}}) {
    const auto run =
        run_program_in(run_, kEnglish, "replay --config ../../../Ondara16.ini " + name);
    EXPECT_EQ(run.exit_code, 2) << name << ": " << run.out << run.err;
    EXPECT_EQ(run.out, "") << name;
    std::string where = "'";
    where.append(name).append("', line ").append(line).append(": ");
    EXPECT_NE(run.err.find(where), std::string::npos) << name << ": " << run.err;
  }
}

TEST(ReplayCommand, AnEditedListingIsRefusedWithItsLine) {
  ReferenceFolder folder(0);
  std::string results = read_bytes(folder.file("resultados.txt"));
  const size_t at = results.find("1: Y = 2/6+X/4;");
  ASSERT_NE(at, std::string::npos);
  results.replace(at, 15, "1: Y = 2/6+X/4");
  write_bytes(folder.file("resultados.txt"), results);
  const auto run = run_program_in(folder.path(), kCLocale, "replay");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("'resultados.txt', l\xEDnea 40: se esperaba"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("1: Y = 2/6+X/4\""), std::string::npos) << run.err;
}

// A search stopped by a bound leaves its champions in its log only; replay
// reads the latest of each phase and finds the errors the log recorded.
TEST(ReplayCommand, ReplaysTheChampionsOfAStoppedRunFromItsLog) {
  ReferenceFolder folder(1);
  const auto search =
      run_program_in(folder.path(), kCLocale, "--seed 5 --max-steps 3000 --log run.jsonl");
  ASSERT_EQ(search.exit_code, 3) << search.err;
  const auto run = run_program_in(folder.path(), kCLocale, "replay run.jsonl");
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_GE(count_of(run.out, ", coincide\n"), 2) << run.out;
  EXPECT_EQ(count_of(run.out, "DIFIERE"), 0) << run.out;

  const auto table = run_program_in(folder.path(), kCLocale, "replay --table run.jsonl");
  EXPECT_EQ(table.exit_code, 0) << table.err;
  EXPECT_EQ(table.out.rfind("phase,x,target,output,error\n", 0), 0u) << table.out;

  const auto trace = run_program_in(folder.path(), kCLocale, "replay --trace=0:3 run.jsonl");
  EXPECT_EQ(trace.exit_code, 0) << trace.err;
  EXPECT_EQ(trace.out.rfind("traza con X = 3 ", 0), 0u) << trace.out;
  EXPECT_NE(trace.out.find("\nfin: "), std::string::npos) << trace.out;
}

// The start line of the log names the results file; a name with a
// Windows-1252 byte above 127 (here the euro sign, 0x80) is written as the
// \u escape of its character and must not make the log unreadable.
TEST(ReplayCommand, ReadsTheLogOfARunWhoseResultsFileNameIsNotAscii) {
  ReferenceFolder folder(1);
  std::string config = read_bytes(folder.file("Ondara16.ini"));
  const size_t at = config.find("sArchResult = ");
  ASSERT_NE(at, std::string::npos);
  config.replace(at, config.find(';', at) - at, "sArchResult = r\x80sultados.txt");
  write_bytes(folder.file("Ondara16.ini"), config);
  const auto search =
      run_program_in(folder.path(), kCLocale, "--seed 5 --max-steps 3000 --log run.jsonl");
  ASSERT_EQ(search.exit_code, 3) << search.err;
  ASSERT_NE(read_bytes(folder.file("run.jsonl")).find("\"sArchResult\":\"r\\u20acsultados.txt\""),
            std::string::npos);
  const auto run = run_program_in(folder.path(), kCLocale, "replay run.jsonl");
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_GE(count_of(run.out, ", coincide\n"), 2) << run.out;
  const auto exported =
      run_program_in(folder.path(), kCLocale, "export-c -o champions.c run.jsonl");
  EXPECT_EQ(exported.exit_code, 0) << exported.err;
  EXPECT_TRUE(fs::exists(folder.path() / "champions.c"));
}

// X is any decimal number as written by hand, subnormal floats included,
// and inf, -inf or nan.
TEST(ReplayCommand, TracesEveryDecimalInput) {
  ReferenceFolder folder(0);
  for (const char* x : {"3", "-2.5", ".5", "5.", "1e-40", "-0", "inf", "-inf", "nan"}) {
    const auto trace =
        run_program_in(folder.path(), kCLocale, std::string("replay --trace 0:") + x);
    EXPECT_EQ(trace.exit_code, 0) << x << ": " << trace.err;
    EXPECT_EQ(trace.out.rfind("traza con X = ", 0), 0u) << x << ": " << trace.out;
  }
}

TEST(ReplayCommand, ConfigurationAndUsageProblemsHaveTheirOwnExitCodes) {
  ReferenceFolder folder(0);
  const struct {
    const char* args;
    int exit_code;
    const char* message;
  } cases[] = {
      {"replay --config missing.ini", 10, "'missing.ini'"},
      // Refused as a search refuses it, though its first MB is complete.
      {"replay --config big.ini", 10, "'big.ini' tiene m\xE1s de 1048576 bytes"},
      {"export-c --config big.ini", 10, "'big.ini' tiene m\xE1s de 1048576 bytes"},
      {"replay --frobnicate", 2, "'--frobnicate'"},
      {"replay --trace 9:1", 2, "'9:1'"},
      {"replay --trace 1:x", 2, "'1:x'"},
      {"replay --trace 1:0x10", 2, "'1:0x10'"},
      {"replay --trace 1:1e39", 2, "'1:1e39'"},
      {"replay --table --trace 1:1", 2, "--table"},
      {"replay a.txt b.txt", 2, "'b.txt'"},
      {"replay nowhere.txt", 2, "'nowhere.txt'"},
      // A SOURCE that is no file of results is refused, never read without
      // end nor waited on.
      {"replay /dev/zero", 2, "'/dev/zero': no es un archivo normal"},
      {"export-c /dev/zero", 2, "'/dev/zero': no es un archivo normal"},
      {"replay folder.jsonl", 2, "'folder.jsonl': es una carpeta"},
      {"export-c --table", 2, "'--table'"},
      {"export-c -o", 2, "-o"},
  };
  fs::create_directories(folder.path() / "folder.jsonl");
  std::string big = read_bytes((folder.path() / "Ondara16.ini").string());
  while (big.size() <= (size_t{1} << 20)) big += "; a comment line of the padding\n";
  write_bytes((folder.path() / "big.ini").string(), big);
  for (const auto& c : cases) {
    const auto run = run_program_in(folder.path(), kCLocale, c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
  }
  const auto help = run_program_in(folder.path(), kCLocale, "replay --help");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--trace"), std::string::npos) << help.out;
}

// A log may come through a pipe (a named pipe, or <(...) in a shell), read
// to its end once its writer has written.
TEST(ReplayCommand, ReadsALogThroughANamedPipe) {
  ReferenceFolder folder(1);
  const auto search =
      run_program_in(folder.path(), kCLocale, "--seed 5 --max-steps 3000 --log run.jsonl");
  ASSERT_EQ(search.exit_code, 3) << search.err;
  ASSERT_EQ(mkfifo(folder.file("pipe.jsonl").c_str(), 0600), 0);
  const std::string log = read_bytes(folder.file("run.jsonl"));
  std::thread writer([&] { write_bytes(folder.file("pipe.jsonl"), log); });
  const auto run = run_program_in(folder.path(), kCLocale, "replay pipe.jsonl");
  writer.join();
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_GE(count_of(run.out, ", coincide\n"), 2) << run.out;
}

TEST(ReplayCommand, AResultsFileWithTheHeaderAloneSendsTheUserToTheLog) {
  ReferenceFolder folder(0);
  const std::string results = read_bytes(folder.file("resultados.txt"));
  write_bytes(folder.file("resultados.txt"), results.substr(0, results.find("PosY: 0")));
  const auto run = run_program_in(folder.path(), kCLocale, "replay");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find(".jsonl"), std::string::npos) << run.err;
}

// A SOURCE without a single champion is named for what it is: an empty
// file, a file that is not text, a text that is no results file, the
// header of a search that did not complete; a damaged log's bytes above
// 127 are shown as escapes, never sent to the terminal as they are.
TEST(ReplayCommand, SaysWhatASourceWithoutChampionsIs) {
  ReferenceFolder folder(0);
  const std::string results = read_bytes(folder.file("resultados.txt"));
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"empty.txt", "",
       "'empty.txt': expected the first line of a results file, \"ONDARA16. Talvenor \"; found an "
       "empty file"},
      {"zeros.txt", std::string(300, '\0'),
       "'zeros.txt': expected the first line of a results file, \"ONDARA16. Talvenor \"; found a "
       "file that is not text (the byte 0x00 on line 1)"},
      {"binary.txt", "ONDARA16. Talvenor \n\xE9\n\x89PNG\x1A\n",
       "'binary.txt': expected the first line of a results file, \"ONDARA16. Talvenor \"; found a "
       "file that is not text (the byte 0x1A on line 3)"},
      {"notes.txt", "dear diary\n",
       "'notes.txt', line 1: expected the first line of a results file, \"ONDARA16. Talvenor \"; "
       "found the line \"dear diary\""},
      {"header.txt", results.substr(0, results.find("PosY: 0")), "the file holds the header alone"},
      {"empty.jsonl", "",
       "'empty.jsonl': expected at least one \"champion\" line; found an empty file"},
      {"garbage.jsonl", "\xE9\xFF\x1B[2J\n",
       "'garbage.jsonl', line 1: expected a line of a log event, as --log writes them; found the "
       "line \"\\xE9\\xFF\\x1B[2J\" (not one JSON object of a log event)"},
  };
  for (const auto& c : cases) {
    write_bytes(folder.file(c.name), c.bytes);
    const auto run = run_program_in(folder.path(), "LANGUAGE=en LC_ALL=C.UTF-8",
                                    std::string("replay ") + c.name);
    EXPECT_EQ(run.exit_code, 2) << c.name;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
  }
}

TEST(ExportCommand, WritesTheFileOrSaysWhyNot) {
  ReferenceFolder folder(2);
  const auto run = run_program_in(folder.path(), kCLocale, "export-c -o champions.c");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string written = read_bytes(folder.file("champions.c"));
  EXPECT_EQ(count_of(written, "\nfloat fSerVivo"), 2 * 9) << written.substr(0, 2000);
  EXPECT_NE(written.find("-ffp-contract=off"), std::string::npos);
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    EXPECT_EQ(entry.path().filename().string().find("champions.c.tmp"), std::string::npos)
        << "a temporary file was left: " << entry.path();
  }

  const auto to_stdout = run_program_in(folder.path(), kCLocale, "export-c");
  EXPECT_EQ(to_stdout.exit_code, 0);
  EXPECT_EQ(to_stdout.out, written);

  const auto missing_folder = run_program_in(folder.path(), kCLocale, "export-c -o nowhere/c.c");
  EXPECT_EQ(missing_folder.exit_code, 4);
  EXPECT_NE(missing_folder.err.find("'nowhere/c.c'"), std::string::npos) << missing_folder.err;

  const std::string results = read_bytes(folder.file("resultados.txt"));
  const auto over_source = run_program_in(folder.path(), kCLocale, "export-c -o resultados.txt");
  EXPECT_EQ(over_source.exit_code, 2);
  EXPECT_EQ(read_bytes(folder.file("resultados.txt")), results);
}

// Runs a shell command in dir; its exit code (-1 when it did not exit), its
// output and error kept in out.txt.
int shell_in(const fs::path& dir, const std::string& command) {
  const int status =
      std::system(("cd '" + dir.string() + "' && " + command + " > out.txt 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool has_program(const std::string& name) {
  return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

// --header writes the prototypes of exactly the functions the C file
// defines: a stopped run's log holds some phases only, and a caller in C
// (gcc and clang, every warning an error) or C++ (g++ and clang++, which
// link only through extern "C") that includes the header, twice, calls each
// of them and links with the exported C; calling a phase the log lacks does
// not compile. The C file compiles with the header included first, so the
// two agree on every type.
TEST(ExportCommand, HeaderDeclaresTheExportedFunctionsForCAndCxxCallers) {
  ReferenceFolder folder(1);
  ASSERT_EQ(
      run_program_in(folder.path(), kCLocale, "--seed 5 --max-steps 12 --log run.jsonl").exit_code,
      3);
  const auto run = run_program_in(folder.path(), kCLocale,
                                  "export-c -o champions.c --header champions.h run.jsonl");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // The phases the log holds, as replay lists them.
  const auto replay = run_program_in(folder.path(), kCLocale, "replay run.jsonl");
  std::vector<int> present;
  std::vector<int> absent;
  for (int k = 0; k < 9; ++k) {
    const bool listed = replay.out.find("fase " + std::to_string(k) + ": ") != std::string::npos;
    (listed ? present : absent).push_back(k);
  }
  ASSERT_FALSE(present.empty()) << replay.out;
  ASSERT_FALSE(absent.empty()) << replay.out;
  const std::string header = read_bytes(folder.file("champions.h"));
  EXPECT_EQ(count_of(header, "float fSerVivo"), static_cast<int>(present.size())) << header;

  std::string calls;
  for (const int k : present) {
    calls += "  printf(\"%d %a %d\\n\", " + std::to_string(k) + ", (double)fSerVivo" +
             std::to_string(k) + "(3.0f), fSerVivo" + std::to_string(k) +
             "(1e30f) == ONDARA16_FAILED);\n";
  }
  const std::string body =
      "#include \"champions.h\"\n#include \"champions.h\"\n"
      "int main(void) {\n" +
      calls + "  return 0;\n}\n";
  write_bytes(folder.file("caller.c"), "#include <stdio.h>\n" + body);
  write_bytes(folder.file("caller.cpp"), "#include <cstdio>\nusing std::printf;\n" + body);
  write_bytes(folder.file("wrong.c"),
              "#include \"champions.h\"\nint main(void) { return (int)fSerVivo" +
                  std::to_string(absent.front()) + "(1.0f); }\n");
  const char* const pairs[][2] = {{"gcc", "g++"}, {"clang", "clang++"}};
  std::string first_output;
  for (const auto& pair : pairs) {
    const std::string cc = pair[0];
    const std::string cxx = pair[1];
    SCOPED_TRACE(cc);
    if (!has_program(cc) || !has_program(cxx)) {
      ONDARA16_MISSING_TOOL(cc << " or " << cxx << " is not installed");
    }
    const std::string warnings = " -Wall -Wextra -Werror -O2 -ffp-contract=off";
    ASSERT_EQ(shell_in(folder.path(), cc + " -std=c11" + warnings +
                                          " -include champions.h -c champions.c -o champions.o"),
              0)
        << read_bytes(folder.file("out.txt"));
    ASSERT_EQ(shell_in(folder.path(), cc + " -std=c11 -Wmissing-prototypes" + warnings +
                                          " caller.c champions.o -o caller-c"),
              0)
        << read_bytes(folder.file("out.txt"));
    ASSERT_EQ(shell_in(folder.path(),
                       cxx + " -std=c++17" + warnings + " caller.cpp champions.o -o caller-cxx"),
              0)
        << read_bytes(folder.file("out.txt"));
    EXPECT_NE(shell_in(folder.path(), cc + " -std=c11" + warnings + " -c wrong.c -o wrong.o"), 0)
        << "a phase the log lacks is declared";
    ASSERT_EQ(shell_in(folder.path(), "./caller-c"), 0);
    const std::string from_c = read_bytes(folder.file("out.txt"));
    ASSERT_EQ(shell_in(folder.path(), "./caller-cxx"), 0);
    EXPECT_EQ(read_bytes(folder.file("out.txt")), from_c);
    EXPECT_EQ(count_of(from_c, "\n"), static_cast<int>(present.size())) << from_c;
    if (first_output.empty()) first_output = from_c;
    EXPECT_EQ(from_c, first_output);
  }

  // Names that clash are refused before anything is written.
  const std::string log = read_bytes(folder.file("run.jsonl"));
  const auto over_output =
      run_program_in(folder.path(), kCLocale, "export-c -o same.c --header same.c run.jsonl");
  EXPECT_EQ(over_output.exit_code, 2);
  EXPECT_NE(over_output.err.find("--header y -o nombran el mismo archivo 'same.c'"),
            std::string::npos)
      << over_output.err;
  EXPECT_FALSE(fs::exists(folder.file("same.c")));
  const auto over_source =
      run_program_in(folder.path(), kCLocale, "export-c -o other.c --header run.jsonl run.jsonl");
  EXPECT_EQ(over_source.exit_code, 2);
  EXPECT_NE(over_source.err.find("--header 'run.jsonl' es uno de los archivos que se leen"),
            std::string::npos)
      << over_source.err;
  EXPECT_EQ(read_bytes(folder.file("run.jsonl")), log);
  EXPECT_FALSE(fs::exists(folder.file("other.c")));
  const auto no_name = run_program_in(folder.path(), kCLocale, "export-c --header");
  EXPECT_EQ(no_name.exit_code, 2);
  EXPECT_NE(no_name.err.find("--header necesita un nombre de archivo"), std::string::npos)
      << no_name.err;
}

// A file or a link that happens to bear the temporary file's obvious name
// is left as it was: the export never writes through it nor removes it.
// An output name that leads to anything but a regular file is left as it
// is (renaming the new file over a named pipe or a device would put a plain
// file in its place), with exit code 4.
TEST(ExportCommand, LeavesAnOutputThatIsNoRegularFileAlone) {
  ReferenceFolder folder(2);
  ASSERT_EQ(mkfifo(folder.file("out.fifo").c_str(), 0600), 0);
  fs::create_directories(folder.path() / "out.c");
  for (const char* name : {"out.fifo", "out.c"}) {
    const auto run = run_program_in(folder.path(), kCLocale, std::string("export-c -o ") + name);
    EXPECT_EQ(run.exit_code, 4) << name << ": " << run.err;
    EXPECT_NE(run.err.find("no es un archivo normal"), std::string::npos)
        << name << ": " << run.err;
  }
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(folder.path() / "out.fifo")));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder.path() / "out.c")));
}

TEST(ExportCommand, LeavesAFileNamedLikeItsTemporaryFileAlone) {
  ReferenceFolder folder(2);
  write_bytes(folder.file("champions.c.tmp"), "a file of the user's\n");
  write_bytes(folder.file("victim.txt"), "another file of the user's\n");
  fs::create_symlink("victim.txt", folder.path() / "linked.c.tmp");
  for (const char* output : {"champions.c", "linked.c"}) {
    const auto run = run_program_in(folder.path(), kCLocale, std::string("export-c -o ") + output);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(read_bytes(folder.file(output)).find("fSerVivo"), std::string::npos) << output;
  }
  EXPECT_EQ(read_bytes(folder.file("champions.c.tmp")), "a file of the user's\n");
  EXPECT_EQ(read_bytes(folder.file("victim.txt")), "another file of the user's\n");
  EXPECT_TRUE(fs::is_symlink(folder.path() / "linked.c.tmp"));
}

// An output named through a link is written to the file the link leads to,
// and the link stays; links that loop lead nowhere, which is said.
TEST(ExportCommand, WritesTheFileALinkLeadsToAndKeepsTheLink) {
  ReferenceFolder folder(2);
  fs::create_directory(folder.path() / "out");
  write_bytes(folder.file("out/old.c"), "an older export\n");
  fs::create_symlink("out/old.c", folder.path() / "old.c");
  fs::create_symlink("out/new.c", folder.path() / "new.c");
  for (const char* output : {"old.c", "new.c"}) {
    SCOPED_TRACE(output);
    const auto run = run_program_in(folder.path(), kCLocale, std::string("export-c -o ") + output);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(folder.path() / output));
    EXPECT_NE(read_bytes(folder.file(std::string("out/") + output)).find("fSerVivo"),
              std::string::npos);
  }
  fs::create_symlink("loop.c", folder.path() / "loop.c");
  const auto loop = run_program_in(folder.path(), kCLocale, "export-c -o loop.c");
  EXPECT_EQ(loop.exit_code, 4);
  EXPECT_NE(loop.err.find("no se puede seguir el enlace simb\xF3lico 'loop.c'"), std::string::npos)
      << loop.err;
  EXPECT_TRUE(fs::is_symlink(folder.path() / "loop.c"));
}

// Output to a standard output that cannot take it (a full disk) is an
// output not written, exit code 4 with the reason, never a success.
TEST(ReadbackCommands, AStandardOutputThatFailsIsReported) {
  ReferenceFolder folder(2);
  for (const char* args :
       {"export-c", "replay", "replay --table", "replay --trace 1:3", "replay --help"}) {
    const std::string command = "cd '" + folder.path().string() + "' && env " + kCLocale + " '" +
                                ONDARA16_EXE + "' " + args + " > /dev/full 2> stderr.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << args;
    EXPECT_EQ(WEXITSTATUS(status), 4) << args;
    const std::string err = read_bytes(folder.file("stderr.txt"));
    EXPECT_NE(err.find("no se pudo escribir la salida est\xE1ndar: no queda espacio en el disco"),
              std::string::npos)
        << args << ": " << err;
  }
}

}  // namespace
}  // namespace ondara
