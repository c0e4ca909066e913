// A results file that cannot be written, as a user meets it: the real
// program says so with the file's name and the reason, at start-up before
// any search (exit code 1), or at completion (exit code 4); a name that is
// no regular file is never deleted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace fs = std::filesystem;

namespace ondara {
namespace {

using testing::read_bytes;
using testing::ScopedTempDir;
using testing::write_bytes;

// The first reference case: a configuration that completes quickly with its
// seed, and the results file it writes.
const fs::path kCase = fs::path(ONDARA16_SOURCE_DIR) / "tests" / "e2e" / "cases" / "g-01";

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Runs the program in dir with --seed and extra arguments; standard output
// and error go to files there. A positive file_size_limit caps every file
// the program writes at that many bytes (SIGXFSZ ignored, so a write past it
// fails with EFBIG instead of killing the process). Returns the exit code,
// or -1 when the program did not exit normally.
int run_program(const fs::path& dir, const std::vector<std::string>& extra,
                long file_size_limit = 0) {
  std::vector<std::string> args = {ONDARA16_EXE, "--seed", trimmed(read_bytes(kCase / "seed"))};
  args.insert(args.end(), extra.begin(), extra.end());
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    if (file_size_limit > 0) {
      const rlimit limit{static_cast<rlim_t>(file_size_limit),
                         static_cast<rlim_t>(file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
      std::signal(SIGXFSZ, SIG_IGN);
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Writes the case's configuration with another results file name.
void write_config(const ScopedTempDir& dir, const std::string& results_name) {
  std::string config = read_bytes((kCase / "Ondara16.ini").string());
  const std::string line = "sArchResult = resultados.txt;";
  const size_t at = config.find(line);
  ASSERT_NE(at, std::string::npos);
  config.replace(at, line.size(), "sArchResult = " + results_name + ";");
  write_bytes(dir.file("Ondara16.ini"), config);
}

struct StartUpFailure {
  const char* name;
  std::string results_name;
  void (*prepare)(const fs::path& dir);   // makes the name unusable
  std::string reason;                     // Windows-1252
  bool (*survives)(const fs::path& dir);  // the thing that must not be deleted
};

void PrintTo(const StartUpFailure& c, std::ostream* out) {
  *out << c.name;
}

const std::vector<StartUpFailure> kStartUpFailures = {
    {"MissingFolder", "nowhere/resultados.txt", [](const fs::path&) {}, "la carpeta no existe",
     [](const fs::path& dir) { return !fs::exists(dir / "nowhere"); }},
    {"FolderOfThatName", "resultados.txt",
     [](const fs::path& dir) { fs::create_directory(dir / "resultados.txt"); }, "es una carpeta",
     [](const fs::path& dir) { return fs::is_directory(dir / "resultados.txt"); }},
    {"PipeOfThatName", "resultados.txt",
     [](const fs::path& dir) { ASSERT_EQ(mkfifo((dir / "resultados.txt").c_str(), 0644), 0); },
     "existe y no es un archivo normal (no se borra)",
     [](const fs::path& dir) { return fs::is_fifo(fs::symlink_status(dir / "resultados.txt")); }},
    {"PathThroughAFile", "plain.txt/resultados.txt",
     [](const fs::path& dir) { write_bytes((dir / "plain.txt").string(), "kept"); },
     "una parte de la ruta no es una carpeta",
     [](const fs::path& dir) { return read_bytes((dir / "plain.txt").string()) == "kept"; }},
};

class ResultsFileStartUp : public ::testing::TestWithParam<StartUpFailure> {};

// The failure is found before the first search step: with --max-steps the
// run would otherwise end with code 3.
TEST_P(ResultsFileStartUp, IsReportedBeforeSearchingAndNothingIsDeleted) {
  const StartUpFailure& c = GetParam();
  ScopedTempDir dir;
  write_config(dir, c.results_name);
  c.prepare(dir.path());
  EXPECT_EQ(run_program(dir.path(), {"--max-steps", "100000"}), 1);
  // One line: the name, the reason, perhaps the system's own text after it.
  const std::string err = read_bytes(dir.file("stderr.txt"));
  const std::string start =
      "ondara16: no se puede crear el archivo de resultados '" + c.results_name + "': " + c.reason;
  EXPECT_EQ(err.rfind(start, 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(c.survives(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Cases, ResultsFileStartUp, ::testing::ValuesIn(kStartUpFailures),
                         [](const ::testing::TestParamInfo<StartUpFailure>& info) {
                           return std::string(info.param.name);
                         });

// A results folder the program may not write into is refused at start-up
// with the reason. Under root the run goes through an unprivileged user, for
// whom the configuration is writable and the folder is not.
TEST(ResultsFileStartUp, FolderWithoutWritePermission) {
  ScopedTempDir dir;
  fs::create_directory(dir.path() / "locked");
  write_config(dir, "locked/resultados.txt");
  fs::permissions(dir.path() / "Ondara16.ini", fs::perms::all & ~fs::perms::owner_exec &
                                                   ~fs::perms::group_exec &
                                                   ~fs::perms::others_exec);
  fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                             fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
  const testing::ProgramOutput run = testing::run_program_in(
      dir.path(), "-u LANGUAGE LC_ALL=C",
      "--seed " + trimmed(read_bytes(kCase / "seed")) + " --max-steps 100000",
      testing::RunAs::unprivileged);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("'locked/resultados.txt': no hay permiso (Permission denied)"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(dir.path() / "locked" / "resultados.txt"));
  fs::permissions(dir.path() / "locked", fs::perms::owner_all);
}

// The header (698 bytes) fits under a cap of 1024 bytes, the nine records
// do not: the completed search cannot write them and says so, with exit
// code 4. Without the cap the same run writes the whole reference file.
TEST(ResultsFileCompletion, WriteFailureIsReportedWithExitCode4) {
  const std::string expected = read_bytes((kCase / "expected" / "resultados.txt").string());
  ASSERT_GT(expected.size(), 1024u);
  ASSERT_LT(expected.find("PosY"), 1024u);

  ScopedTempDir full;
  write_config(full, "resultados.txt");
  EXPECT_EQ(run_program(full.path(), {}), 1);
  EXPECT_EQ(read_bytes(full.file("resultados.txt")), expected);

  ScopedTempDir capped;
  write_config(capped, "resultados.txt");
  EXPECT_EQ(run_program(capped.path(), {}, 1024), 4);
  EXPECT_EQ(read_bytes(capped.file("stderr.txt")),
            "ondara16: no se pudo escribir el archivo de resultados 'resultados.txt': el archivo "
            "supera el tama\xF1o m\xE1ximo permitido (File too large)\n");
  const std::string written = read_bytes(capped.file("resultados.txt"));
  EXPECT_LE(written.size(), 1024u);
  EXPECT_EQ(written, expected.substr(0, written.size()));
}

}  // namespace
}  // namespace ondara
