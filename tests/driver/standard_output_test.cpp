#include "driver/standard_output.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

using testing::read_bytes;
using testing::ScopedTempDir;

// What a stream wrote to, read back as text.
std::string contents_of(std::FILE* stream) {
  std::rewind(stream);
  std::string text;
  for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) {
    text += static_cast<char>(c);
  }
  return text;
}

// A stream on a full device fails at the flush; the message names the
// command and the reason, and a stream that took everything says nothing.
TEST(StandardOutput, AFullDeviceIsReportedAndAWrittenStreamIsNot) {
  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  std::FILE* good = std::tmpfile();
  ASSERT_NE(good, nullptr);
  std::fputs("text\n", good);
  EXPECT_TRUE(standard_output_written("--help", good, err));
  EXPECT_EQ(contents_of(err), "");
  std::fclose(good);

  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::fputs("text\n", full);
  EXPECT_FALSE(standard_output_written("--version", full, err));
  // The system's own text of the reason follows in the process's language.
  const std::string said = contents_of(err);
  EXPECT_EQ(
      said.rfind(
          "ondara16 --version: no se pudo escribir la salida est\xE1ndar: no queda espacio en "
          "el disco",
          0),
      0u)
      << said;
  std::fclose(full);
  std::fclose(err);
}

// The texts printed on request (help, version) that cannot reach a full
// disk end with exit code 4 and say so; written to a file they end with 0.
TEST(StandardOutput, HelpAndVersionThatCannotBeWrittenAreNoSuccess) {
  ScopedTempDir folder;
  struct Case {
    const char* args;
    const char* named;  // the command the message names
  };
  const Case cases[] = {
      {"--help", "--help"},
      {"--version", "--version"},
      {"sweep --help", "sweep"},
      {"summarize --help", "summarize"},
  };
  for (const Case& c : cases) {
    const std::string command = "cd '" + folder.path().string() +
                                "' && env -u LANGUAGE LC_ALL=C '" + ONDARA16_EXE + "' " + c.args +
                                " > /dev/full 2> stderr.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.args;
    EXPECT_EQ(WEXITSTATUS(status), 4) << c.args;
    const std::string expected = std::string("ondara16 ") + c.named +
                                 ": no se pudo escribir la salida est\xE1ndar: no queda espacio en "
                                 "el disco (No space left on device)\n";
    EXPECT_EQ(read_bytes(folder.file("stderr.txt")), expected) << c.args;

    const auto written = testing::run_program_in(folder.path(), "-u LANGUAGE LC_ALL=C", c.args);
    EXPECT_EQ(written.exit_code, 0) << c.args;
    EXPECT_FALSE(written.out.empty()) << c.args;
    EXPECT_EQ(written.err, "") << c.args;
  }
}

}  // namespace
}  // namespace ondara
