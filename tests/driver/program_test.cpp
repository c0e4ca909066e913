// The executable as a user runs it: banner, exit codes and what it leaves
// in the working directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Runs the built executable in a fresh temporary folder for each test and checks its exit code,
// its two output streams and the files it leaves. The fixture prepares the folder, and each run
// overwrites the captured output, so assertions on it must come before the next run. Expected
// texts are compared byte for byte. The exit codes seen here are 0 for help and version, 1 for a
// configuration that cannot be opened, 2 for a usage error and 3 for a search stopped by its step
// bound.
const char kBannerStart[] = "Quorvane\n\nOndara 16. Talvenor\n\n";
const char kMissingMessage[] =
    "Error al tratar de abrir archivo de inicializaci\xF3n Ondara16.ini\n";

std::string read_file(const fs::path& path) {
  return ondara::testing::read_bytes(path.string());
}

class ProgramRun : public ::testing::Test {
 protected:
  // Runs the program in the folder; returns its exit code.
  int run(const std::string& args) {
    const ondara::testing::ProgramOutput output = ondara::testing::run_program_in(dir_, "", args);
    out_ = output.out;
    err_ = output.err;
    return output.exit_code;
  }

  void write(const std::string& name, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the program starts.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  void copy_example() {
    fs::copy_file(fs::path(ONDARA16_SOURCE_DIR) / "examples" / "Ondara16.ini",
                  dir_ / "Ondara16.ini");
  }

  ondara::testing::ScopedTempDir temp_;
  // Refers into temp_, so temp_ must stay declared before it: members are initialized in
  // declaration order.
  const fs::path& dir_ = temp_.path();
  std::string out_, err_;
};

TEST_F(ProgramRun, MissingConfigurationPrintsBannerAndMessage) {
  write("resultados.txt", "earlier results");
  EXPECT_EQ(run(""), 1);
  EXPECT_EQ(out_.rfind(kBannerStart, 0), 0u) << out_;
  EXPECT_EQ(out_.substr(out_.size() - std::string(kMissingMessage).size()), kMissingMessage);
  EXPECT_EQ(std::count(out_.begin(), out_.end(), '\n'),
            9);  // six banner lines, two empty, the message
  // A start that fails for lack of configuration must not truncate the results of an earlier run.
  EXPECT_EQ(read_file(dir_ / "resultados.txt"), "earlier results");
}

TEST_F(ProgramRun, ConfigurationThatCannotBeOpenedCountsAsMissing) {
  // A folder of that name cannot be opened for update, even by root.
  fs::create_directory(dir_ / "Ondara16.ini");
  EXPECT_EQ(run("--seed 1"), 1);
  EXPECT_NE(out_.find(kMissingMessage), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "resultados.txt"));
}

TEST_F(ProgramRun, ConfigOptionReadsAnotherFile) {
  fs::copy_file(fs::path(ONDARA16_SOURCE_DIR) / "examples" / "Ondara16.ini", dir_ / "other.ini");
  // The folder has no Ondara16.ini, so falling back to the default name would give exit code 1
  // instead of 3.
  EXPECT_EQ(run("--seed 1 --max-steps 1 --config other.ini"), 3);
  EXPECT_TRUE(fs::exists(dir_ / "resultados.txt"));
}

TEST_F(ProgramRun, MaxStepsLeavesTheHeaderAloneAndLogsTheStop) {
  copy_example();
  EXPECT_EQ(run("--seed 5 --max-steps 200 --log log.jsonl"), 3);
  const std::string results = read_file(dir_ / "resultados.txt");
  EXPECT_EQ(results.rfind("ONDARA16. Talvenor \n", 0), 0u);
  EXPECT_EQ(results.find("PosY"), std::string::npos);
  EXPECT_NE(results.find("F(z) = sin(y) * ( x*x+2 )\n"), std::string::npos);
  const std::string log = read_file(dir_ / "log.jsonl");
  const std::string last = "{\"event\":\"stopped\",\"step\":200}\n";
  // Keeps the subtraction below from wrapping around when the log is shorter than the expected
  // last line.
  ASSERT_GE(log.size(), last.size());
  EXPECT_EQ(log.substr(log.size() - last.size()), last);
}

TEST_F(ProgramRun, SameSeedSameResultsDifferentSeedsDiffer) {
  copy_example();
  ASSERT_EQ(run("--seed 9 --max-steps 3000 --log a.jsonl"), 3);
  ASSERT_EQ(run("--seed 9 --max-steps 3000 --log b.jsonl"), 3);
  ASSERT_EQ(run("--seed 10 --max-steps 3000 --log c.jsonl"), 3);
  // The two logs have different names, so equality also requires that a log not contain its own
  // name.
  EXPECT_EQ(read_file(dir_ / "a.jsonl"), read_file(dir_ / "b.jsonl"));
  EXPECT_NE(read_file(dir_ / "a.jsonl"), read_file(dir_ / "c.jsonl"));
}

TEST_F(ProgramRun, HelpVersionAndUsageErrors) {
  EXPECT_EQ(run("--help"), 0);
  EXPECT_NE(out_.find("--seed N"), std::string::npos);
  EXPECT_EQ(run("--version"), 0);
  EXPECT_EQ(out_.rfind("ondara16 ", 0), 0u);
  EXPECT_EQ(run("--bogus"), 2);
  EXPECT_NE(err_.find("--bogus"), std::string::npos);
  // A usage error goes to standard error alone, without even the banner on standard output.
  EXPECT_TRUE(out_.empty());
  EXPECT_EQ(run("--seed abc"), 2);
}

}  // namespace
