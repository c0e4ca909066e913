// What the executable does with the files it is given when they are not
// plain files in plain folders: pipes, devices, full disks, file-size limits,
// links and names that point at each other. Each case runs the real program
// in a folder of its own, through a real shell where a user would use one,
// and bounds its time (generously: sanitizer builds run it too) so that a
// hang fails the test instead of stalling it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace fs = std::filesystem;

namespace ondara {
namespace {

using testing::exit_code_of;
using testing::read_bytes;
using testing::spawn_in;
using testing::write_bytes;

const fs::path kSource = ONDARA16_SOURCE_DIR;
constexpr int kTimedOut = -100;

// Waits at most seconds for the child; kills it and returns kTimedOut when
// it is still running then, else its exit code (1000 + signal if killed).
int wait_at_most(pid_t pid, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return exit_code_of(status);
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return kTimedOut;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Splits a command line at spaces (no quoting is needed here).
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find(' ', at);
    const size_t stop = end == std::string::npos ? text.size() : end;
    if (stop > at) out.push_back(text.substr(at, stop - at));
    at = stop + 1;
  }
  return out;
}

// A folder holding the example configuration as Ondara16.ini.
class Folder {
 public:
  Folder() { fs::copy_file(kSource / "examples" / "Ondara16.ini", dir_.path() / "Ondara16.ini"); }
  std::string path(const std::string& name) const { return dir_.file(name); }
  std::string read(const std::string& name) const { return read_bytes(path(name)); }
  bool has(const std::string& name) const {
    std::error_code error;
    return fs::exists(fs::symlink_status(dir_.path() / name, error));
  }
  std::string err() const { return read("stderr.txt"); }
  // Starts the program with args; the caller waits.
  pid_t start(const std::string& args) const {
    return spawn_in(dir_.path().string(), ONDARA16_EXE, words(args));
  }
  // Runs the program to its end, within seconds.
  int run(const std::string& args, double seconds = 120) const {
    return wait_at_most(start(args), seconds);
  }
  // Runs script with bash in the folder; $E is the program.
  int shell(const std::string& script, double seconds = 120) const {
    const std::string full = std::string("E='") + ONDARA16_EXE + "'; " + script;
    return wait_at_most(spawn_in(dir_.path().string(), "/bin/bash", {"-c", full}), seconds);
  }
  // Writes a copy of the configuration with one line replaced.
  void configure(const std::string& name, const std::string& from, const std::string& to) const {
    std::string ini = read("Ondara16.ini");
    ini.replace(ini.find(from), from.size(), to);
    write_bytes(path(name), ini);
  }

 private:
  testing::ScopedTempDir dir_;
};

// Whether text contains part.
bool has_text(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The line "ondara16: ..." of err that contains part, for messages.
::testing::AssertionResult mentions(const std::string& err, const std::string& part) {
  if (has_text(err, part)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "standard error lacks \"" << part << "\":\n" << err;
}

// Waits until the file has a first line; false after about ten seconds.
bool wait_for_line(const Folder& f, const std::string& name) {
  for (int i = 0; i < 5000; ++i) {
    if (has_text(f.read(name), "\n")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TEST(ConfigurationFile, FromAProcessSubstitutionIsRead) {
  Folder f;
  EXPECT_EQ(f.shell("exec \"$E\" --config <(cat Ondara16.ini) --seed 1 --max-steps 50", 120), 3)
      << f.err();
  EXPECT_TRUE(has_text(f.read("resultados.txt"), "Desde X=[0] hasta [10]"));
}

TEST(ConfigurationFile, FromANamedPipeIsReadWhenItsWriterCloses) {
  Folder f;
  ASSERT_EQ(mkfifo(f.path("pipe.ini").c_str(), 0644), 0);
  const pid_t pid = f.start("--config pipe.ini --seed 1 --max-steps 50");
  {
    // Opening for writing waits for the program's reader; closing ends the file.
    std::FILE* pipe = std::fopen(f.path("pipe.ini").c_str(), "w");
    ASSERT_NE(pipe, nullptr);
    const std::string ini = f.read("Ondara16.ini");
    std::fwrite(ini.data(), 1, ini.size(), pipe);
    std::fclose(pipe);
  }
  EXPECT_EQ(wait_at_most(pid, 120), 3) << f.err();
  EXPECT_TRUE(f.has("resultados.txt"));
}

TEST(ConfigurationFile, BeyondOneMegabyteIsRefused) {
  struct Case {
    const char* what;
    const char* config;
  };
  for (const Case& c : {Case{"an endless device", "/dev/zero"}, Case{"a large file", "big.ini"}}) {
    SCOPED_TRACE(c.what);
    Folder f;
    // The example followed by comment lines past one megabyte.
    std::string big = f.read("Ondara16.ini");
    while (big.size() <= (1u << 20)) big += "; a comment line that sets nothing\n";
    write_bytes(f.path("big.ini"), big);
    EXPECT_EQ(f.run(std::string("--seed 1 --max-steps 10 --config ") + c.config, 120), 1);
    EXPECT_TRUE(mentions(f.err(), std::string("'") + c.config + "'"));
    EXPECT_TRUE(mentions(f.err(), "1048576 bytes"));
    EXPECT_FALSE(f.has("resultados.txt"));
  }
}

// The messages of refused output names, per command line.
TEST(OutputNames, ThatNameTheConfigurationOrEachOtherAreRefused) {
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"--log Ondara16.ini",
       "--log 'Ondara16.ini' es el archivo de configuraci\xF3n 'Ondara16.ini'"},
      {"--log ./Ondara16.ini", "--log './Ondara16.ini' es el archivo de configuraci\xF3n"},
      {"--log ini-link", "--log 'ini-link' es el archivo de configuraci\xF3n"},
      {"--log hard.ini", "--log 'hard.ini' es el archivo de configuraci\xF3n"},
      {"--checkpoint Ondara16.ini",
       "--checkpoint 'Ondara16.ini' es el archivo de configuraci\xF3n"},
      {"--config sub/../Ondara16.ini --checkpoint Ondara16.ini",
       "es el archivo de configuraci\xF3n"},
      {"--log resultados.txt",
       "--log 'resultados.txt' es el archivo de resultados 'resultados.txt'"},
      {"--checkpoint ./resultados.txt",
       "--checkpoint './resultados.txt' es el archivo de resultados"},
      {"--log x --checkpoint ./x", "--log 'x' y --checkpoint './x' son el mismo archivo"},
      {"--log sub/y --checkpoint sub/../sub/y", "son el mismo archivo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Folder f;
    fs::create_directory(f.path("sub"));
    fs::create_symlink("Ondara16.ini", f.path("ini-link"));
    fs::create_hard_link(f.path("Ondara16.ini"), f.path("hard.ini"));
    const std::string ini = f.read("Ondara16.ini");
    EXPECT_EQ(f.run(std::string("--seed 1 --max-steps 10 ") + c.args, 120), 2);
    EXPECT_TRUE(mentions(f.err(), c.message));
    EXPECT_EQ(f.read("Ondara16.ini"), ini);
    EXPECT_FALSE(f.has("resultados.txt"));
    EXPECT_FALSE(f.has("x"));
  }
}

// Links to files that do not exist yet lead to the names those files will
// take: an output written through one is refused like the name it leads
// to, and nothing is written.
TEST(OutputNames, ThroughLinksToFilesNotMadeYetAreRefused) {
  struct Case {
    const char* args;
    std::vector<std::pair<const char*, const char*>> links;  // name, target
    const char* message;
  };
  const Case cases[] = {
      {"--log L",
       {{"L", "resultados.txt"}},
       "--log 'L' es el archivo de resultados 'resultados.txt'"},
      {"--log sub/L",
       {{"sub/L", "../M"}, {"M", "sub/../resultados.txt"}},
       "--log 'sub/L' es el archivo de resultados"},
      {"--checkpoint L",
       {{"L", "resultados.txt"}},
       "--checkpoint 'L' es el archivo de resultados 'resultados.txt'"},
      {"--resume L",
       {{"L", "resultados.txt"}},
       "el archivo de resultados 'resultados.txt' es el punto de control 'L' de --resume"},
      {"--log L --checkpoint cp", {{"L", "cp"}}, "--log 'L' y --checkpoint 'cp' son el mismo"},
      {"--log L --checkpoint M",
       {{"L", "cp"}, {"M", "./cp"}},
       "--log 'L' y --checkpoint 'M' son el mismo archivo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Folder f;
    fs::create_directory(f.path("sub"));
    for (const auto& [name, to] : c.links) fs::create_symlink(to, f.path(name));
    EXPECT_EQ(f.run(std::string("--seed 1 --max-steps 10 ") + c.args, 120), 2);
    EXPECT_TRUE(mentions(f.err(), c.message));
    EXPECT_FALSE(f.has("resultados.txt"));
    EXPECT_FALSE(f.has("cp"));
    for (const auto& [name, to] : c.links) {
      EXPECT_EQ(fs::read_symlink(f.path(name)), to) << name;
    }
  }
}

TEST(OutputNames, ResumeRefusesALogOrResultsFileThatIsTheCheckpoint) {
  Folder f;
  ASSERT_EQ(f.run("--seed 1 --max-steps 100 --checkpoint cp", 120), 3);
  const std::string checkpoint = f.read("cp");
  EXPECT_EQ(f.run("--resume cp --log ./cp", 120), 2);
  EXPECT_TRUE(mentions(f.err(), "--log './cp' es el punto de control 'cp' de --resume"));
  f.configure("other.ini", "sArchResult = resultados.txt;", "sArchResult = cp;");
  EXPECT_EQ(f.run("--resume cp --config other.ini", 120), 2);
  EXPECT_EQ(f.read("cp"), checkpoint);
  // Resuming into the checkpoint being read stays allowed.
  EXPECT_EQ(f.run("--resume cp --checkpoint ./cp --max-steps 200", 120), 3) << f.err();
}

TEST(ResultsFile, ResumeRefusesAResultsFileThatBecameAPipe) {
  Folder f;
  ASSERT_EQ(f.run("--seed 1 --max-steps 100 --checkpoint cp", 120), 3);
  fs::remove(f.path("resultados.txt"));
  ASSERT_EQ(mkfifo(f.path("resultados.txt").c_str(), 0644), 0);
  EXPECT_EQ(f.run("--resume cp", 120), 1);
  EXPECT_TRUE(mentions(f.err(), "'resultados.txt': existe y no es un archivo normal"));
  EXPECT_TRUE(fs::is_fifo(f.path("resultados.txt")));
}

TEST(ResultsFile, UnderAFileSizeLimitTheFailedWriteIsReported) {
  Folder f;
  // The header (704 bytes) fits in two blocks of 1024 bytes (bash counts in
  // kilobytes), the records (2584 bytes with the header) do not.
  EXPECT_EQ(f.shell("ulimit -f 2; exec \"$E\" --seed 1", 120), 4) << f.err();
  EXPECT_TRUE(mentions(f.err(), "no se pudo escribir el archivo de resultados 'resultados.txt'"));
  EXPECT_TRUE(mentions(f.err(), "(File too large)"));
  // The record cut short by the limit is taken out: the header and whole
  // records are left, each record ending in its listing's "}" and two line
  // ends.
  const std::string results = f.read("resultados.txt");
  ASSERT_GT(results.size(), 704u);
  EXPECT_LE(results.size(), 2048u);
  EXPECT_EQ(results.substr(results.size() - 4), "}\n\n\n") << results;
}

TEST(ResultsFile, ReplacedByALinkDuringTheRunIsNotWrittenThroughIt) {
  Folder f;
  write_bytes(f.path("elsewhere.txt"), "someone else's file\n");
  const pid_t pid = f.start("--seed 1 --log log.jsonl");
  // Held still at its first champion (step 3 of some 227 000) while the
  // results file is replaced.
  ASSERT_TRUE(wait_for_line(f, "log.jsonl"));
  kill(pid, SIGSTOP);
  ASSERT_FALSE(has_text(f.read("log.jsonl"), "\"complete\"")) << "the run ended too soon";
  fs::remove(f.path("resultados.txt"));
  fs::create_symlink("elsewhere.txt", f.path("resultados.txt"));
  kill(pid, SIGCONT);
  EXPECT_EQ(wait_at_most(pid, 120), 4) << f.err();
  EXPECT_EQ(f.read("elsewhere.txt"), "someone else's file\n");
  EXPECT_TRUE(mentions(f.err(), "'resultados.txt'"));
  EXPECT_TRUE(mentions(f.err(), "sustituido"));
}

TEST(LogFile, WriteErrorsAreReportedOnceAndEndWithExitCode7) {
  struct Case {
    const char* args;
    const char* results_tail;  // what the results file ends with
  };
  const Case cases[] = {
      {"--seed 1 --log /dev/full", "}\n\n\n"},                    // completes
      {"--seed 1 --log /dev/full --max-steps 5000", "[10]\n\n"},  // stopped by a bound
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Folder f;
    EXPECT_EQ(f.run(c.args, 120), 7);
    const std::string err = f.err();
    EXPECT_TRUE(mentions(err, "no se puede escribir el archivo de registro '/dev/full'"));
    EXPECT_TRUE(mentions(err, "No space left on device"));
    EXPECT_EQ(err.find("archivo de registro"), err.rfind("archivo de registro")) << err;  // once
    const std::string results = f.read("resultados.txt");
    EXPECT_EQ(results.substr(results.size() - std::strlen(c.results_tail)), c.results_tail);
  }
}

// On a full disk or past a file-size limit, the log ends with its last whole
// line: what a failed write left of a line is taken back.
TEST(LogFile, ALogThatCannotGrowEndsWithAWholeLine) {
  Folder f;
  // 20 blocks of 1024 bytes (bash counts in kilobytes): two thirds of the
  // run's log, and all of its results.
  EXPECT_EQ(f.shell("ulimit -f 20; exec \"$E\" --seed 1 --log log.jsonl", 120), 7) << f.err();
  const std::string log = f.read("log.jsonl");
  ASSERT_GT(log.size(), 1000u);
  EXPECT_LE(log.size(), 20480u);
  EXPECT_EQ(log.substr(log.size() - 2), "}\n");
  size_t lines = 0;
  for (size_t at = 0; at < log.size() && at != std::string::npos; ++lines) {
    EXPECT_EQ(log.compare(at, 9, "{\"event\":"), 0) << "line " << lines;
    const size_t end = log.find('\n', at);
    at = end == std::string::npos ? end : end + 1;
  }
  EXPECT_TRUE(mentions(f.err(), "archivo de registro 'log.jsonl'"));
  EXPECT_TRUE(has_text(f.read("resultados.txt"), "PosY: 8*PI/8"));
}

TEST(LogFile, AClosedPipeIsAWriteErrorNotADeath) {
  Folder f;
  f.configure("endless.ini", "fMaximoError = 5.0;", "fMaximoError = 0;");
  ASSERT_EQ(mkfifo(f.path("log.pipe").c_str(), 0644), 0);
  // A reader that takes the first bytes and goes away.
  const int reader = ::open(f.path("log.pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const pid_t pid = f.start("--config endless.ini --seed 1 --log log.pipe --max-seconds 1");
  char first = 0;
  for (int i = 0; i < 5000 && ::read(reader, &first, 1) != 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::close(reader);
  EXPECT_EQ(wait_at_most(pid, 120), 7) << f.err();
  EXPECT_TRUE(mentions(f.err(), "no se puede escribir el archivo de registro 'log.pipe'"));
  EXPECT_TRUE(mentions(f.err(), "Broken pipe"));
}

TEST(Signals, HangupStopsLikeTerminate) {
  Folder f;
  f.configure("endless.ini", "fMaximoError = 5.0;", "fMaximoError = 0;");
  const pid_t pid = f.start("--config endless.ini --seed 4 --log log.jsonl --checkpoint cp");
  ASSERT_TRUE(wait_for_line(f, "log.jsonl"));
  kill(pid, SIGHUP);
  EXPECT_EQ(wait_at_most(pid, 120), 129);
  const std::string log = f.read("log.jsonl");
  EXPECT_TRUE(has_text(log, ",\"reason\":\"SIGHUP\"}\n")) << log.substr(log.size() - 200);
  EXPECT_TRUE(mentions(f.err(), "detenida por SIGHUP"));
  EXPECT_TRUE(mentions(f.err(), "punto de control del paso"));
  EXPECT_EQ(f.run("--config endless.ini --resume cp --max-steps 1", 120), 3) << f.err();
}

// The names in the folder that begin with prefix.
std::vector<std::string> names_beginning(const Folder& f, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(f.path(".")))) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

TEST(Checkpoint, ResumeRefusesAPipeAtOnce) {
  Folder f;
  ASSERT_EQ(mkfifo(f.path("ck").c_str(), 0644), 0);
  EXPECT_EQ(f.run("--resume ck", 120), 5);
  EXPECT_TRUE(mentions(f.err(),
                       "'ck': no es un archivo normal (una tuber\xED"
                       "a)"));
  EXPECT_FALSE(f.has("resultados.txt"));
}

// A checkpoint name that exists as something other than a regular file is
// refused before anything is written, and left as it was.
TEST(Checkpoint, NameThatIsNoRegularFileIsRefusedAndLeftAlone) {
  struct Case {
    const char* what;
    bool (*make)(const std::string& path);
    bool (*still)(const std::string& path);
  };
  const Case cases[] = {
      {"a named pipe", [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; },
       [](const std::string& p) { return fs::is_fifo(p); }},
      {"a device",
       [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
       [](const std::string& p) { return fs::is_character_file(p); }},
      {"a folder", [](const std::string& p) { return fs::create_directory(p); },
       [](const std::string& p) { return fs::is_directory(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    if (!c.make(f.path("ck"))) {
      // Creating device nodes needs the right to (CAP_MKNOD), which every
      // root of a machine or an ordinary container has.
      GTEST_SKIP() << "cannot create " << c.what << " here: " << std::strerror(errno);
    }
    EXPECT_EQ(f.run("--seed 1 --max-steps 10 --checkpoint ck", 120), 2);
    EXPECT_TRUE(mentions(f.err(), "'ck': existe y no es un archivo normal"));
    EXPECT_TRUE(c.still(f.path("ck")));
    EXPECT_FALSE(f.has("resultados.txt"));
    EXPECT_TRUE(names_beginning(f, "ck.").empty());
  }
}

TEST(Checkpoint, ASecondRunOnTheSameCheckpointIsRefusedAtOnce) {
  Folder f;
  f.configure("endless.ini", "fMaximoError = 5.0;", "fMaximoError = 0;");
  const pid_t first = f.start("--config endless.ini --seed 4 --log log.jsonl --checkpoint cp");
  ASSERT_TRUE(wait_for_line(f, "log.jsonl"));
  for (const char* args : {"--config endless.ini --seed 4 --checkpoint ./cp --max-steps 100",
                           "--config endless.ini --resume cp --max-steps 100"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(f.run(args, 120), 8);
    EXPECT_TRUE(mentions(f.err(), "cp': otra b\xFAsqueda lo est\xE1 usando"));
  }
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first run goes on";
  kill(first, SIGTERM);
  EXPECT_EQ(wait_at_most(first, 120), 143);
  // Its checkpoint is whole, and free again.
  EXPECT_EQ(f.run("--config endless.ini --resume cp --checkpoint cp --max-steps 1", 120), 3)
      << f.err();
  EXPECT_TRUE(names_beginning(f, "cp.").empty());
}

// Runs started together on a checkpoint that does not exist yet: one makes
// it and goes on, every other is refused.
TEST(Checkpoint, OfRunsStartedTogetherOnANewCheckpointOneGoesOn) {
  Folder f;
  f.configure("endless.ini", "fMaximoError = 5.0;", "fMaximoError = 0;");
  std::vector<pid_t> runs;
  runs.reserve(4);
  for (int i = 0; i < 4; ++i) {
    runs.push_back(f.start("--config endless.ini --seed 4 --checkpoint cp --max-seconds 2"));
  }
  int going_on = 0;
  int refused = 0;
  for (const pid_t pid : runs) {
    const int code = wait_at_most(pid, 120);
    going_on += code == 3;
    refused += code == 8;
  }
  EXPECT_EQ(going_on, 1);
  EXPECT_EQ(refused, 3);
  EXPECT_EQ(f.run("--config endless.ini --resume cp --max-steps 1", 120), 3) << f.err();
}

TEST(Checkpoint, NamesOfAnyLengthTheSystemAllowsAreWritten) {
  for (const size_t length : {size_t{251}, size_t{252}, size_t{255}}) {
    SCOPED_TRACE(length);
    Folder f;
    const std::string name(length, 'c');
    EXPECT_EQ(f.run("--seed 1 --max-steps 100 --checkpoint " + name, 120), 3) << f.err();
    EXPECT_GT(f.read(name).size(), 100u);
    EXPECT_EQ(names_beginning(f, "ccc").size(), 1u);
    EXPECT_EQ(f.run("--resume " + name + " --max-steps 200", 120), 3) << f.err();
  }
}

// What lies under the names the temporary file of a checkpoint could have
// taken is never written through.
// The temporary files that runs killed while writing a checkpoint left
// beside it are removed by the run that holds the checkpoint next; files
// that only look alike (another name, another suffix, a folder, a link) stay.
TEST(Checkpoint, TheRunHoldingItRemovesTheTemporariesKilledWritersLeft) {
  Folder f;
  const std::vector<std::string> stale = {"cp.tmp-0a1b2c", "cp.tmp-zzzzzz"};
  const std::vector<std::string> kept = {"cp.tmp-ABCDEF", "cp.tmp-0a1b2", "cp.tmp-0a1b2cd",
                                         "cpx.tmp-0a1b2c", "other.tmp-0a1b2c"};
  // Left by writers killed a minute ago; one of now may be in flight.
  const auto a_minute_ago = fs::file_time_type::clock::now() - std::chrono::minutes(1);
  const auto written_before = [&](const std::string& name, const char* text) {
    write_bytes(f.path(name), text);
    fs::last_write_time(f.path(name), a_minute_ago);
  };
  for (const std::string& name : stale) written_before(name, "cut\n");
  for (const std::string& name : kept) written_before(name, "mine\n");
  write_bytes(f.path("cp.tmp-9z9z9z"), "mine\n");
  fs::create_directory(f.path("cp.tmp-folder"));
  fs::create_symlink("Ondara16.ini", f.path("cp.tmp-linked"));
  EXPECT_EQ(f.run("--seed 1 --max-steps 100 --checkpoint cp", 120), 3) << f.err();
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(f.path(name))) << name;
  for (const std::string& name : kept) EXPECT_EQ(f.read(name), "mine\n") << name;
  EXPECT_EQ(f.read("cp.tmp-9z9z9z"), "mine\n");
  EXPECT_TRUE(fs::is_directory(f.path("cp.tmp-folder")));
  EXPECT_TRUE(fs::is_symlink(f.path("cp.tmp-linked")));
  // A second run refused the checkpoint (another holds it) removes nothing.
  written_before("cp.tmp-0a1b2c", "cut\n");
  const int held = ::open(f.path("cp").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(f.run("--resume cp --max-steps 200", 120), 8) << f.err();
  EXPECT_TRUE(fs::exists(f.path("cp.tmp-0a1b2c")));
  ::close(held);
  EXPECT_EQ(f.run("--resume cp --max-steps 200", 120), 3) << f.err();
  EXPECT_FALSE(fs::exists(f.path("cp.tmp-0a1b2c")));
}

TEST(Checkpoint, TheTemporaryFileNeverWritesThroughALink) {
  Folder f;
  const std::string ini = f.read("Ondara16.ini");
  fs::create_symlink("Ondara16.ini", f.path("cp.tmp"));
  EXPECT_EQ(f.run("--seed 1 --max-steps 100 --checkpoint cp", 120), 3) << f.err();
  EXPECT_EQ(f.read("Ondara16.ini"), ini);
  EXPECT_TRUE(fs::is_symlink(f.path("cp.tmp")));
  EXPECT_EQ(f.run("--resume cp --max-steps 200", 120), 3) << f.err();
}

// A checkpoint named through links is written where they lead, in the
// folder of the file written, and the links stay links: a checkpoint made
// before under the file's own name is brought up to date, a dangling link
// makes the file it names, and --resume through the links goes on from it.
TEST(Checkpoint, NamedThroughLinksIsWrittenWhereTheyLead) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> links;  // name, target
    const char* name;                                        // given to the program
    const char* file;                                        // written
    bool made_before;
  };
  const Case cases[] = {
      {"a link to the checkpoint", {{"L", "cp"}}, "L", "cp", true},
      {"a chain from another folder",
       {{"sub/L", "../M"}, {"M", "sub/cp"}},
       "sub/L",
       "sub/cp",
       true},
      {"a dangling link", {{"L", "sub/cp"}}, "L", "sub/cp", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    fs::create_directory(f.path("sub"));
    std::string before;
    if (c.made_before) {
      ASSERT_EQ(f.run(std::string("--seed 1 --max-steps 100 --checkpoint ") + c.file, 120), 3);
      before = f.read(c.file);
    }
    for (const auto& [name, to] : c.links) fs::create_symlink(to, f.path(name));
    EXPECT_EQ(f.run(std::string("--seed 1 --max-steps 200 --checkpoint ") + c.name, 120), 3)
        << f.err();
    EXPECT_TRUE(mentions(f.err(), std::string("paso 200 escrito en '") + c.name + "'"));
    const std::string written = f.read(c.file);
    EXPECT_GT(written.size(), 100u);
    EXPECT_NE(written, before);
    EXPECT_EQ(f.run(std::string("--resume ") + c.name + " --max-steps 300", 120), 3) << f.err();
    EXPECT_NE(f.read(c.file), written);
    EXPECT_EQ(f.run(std::string("--resume ") + c.file + " --max-steps 301", 120), 3) << f.err();
    for (const auto& [name, to] : c.links) {
      EXPECT_TRUE(fs::is_symlink(f.path(name))) << name;
      EXPECT_EQ(fs::read_symlink(f.path(name)), to) << name;
    }
    EXPECT_TRUE(names_beginning(f, "cp.").empty());
    EXPECT_TRUE(names_beginning(f, "L.").empty());
  }
}

// A link and the file it leads to are one checkpoint: while a run holds
// either name, a run on the other is refused.
TEST(Checkpoint, ALinkAndTheFileItLeadsToAreOneCheckpoint) {
  struct Case {
    const char* first;   // the checkpoint of the run that holds it
    const char* second;  // the options of the run refused
  };
  const Case cases[] = {
      {"L", "--seed 4 --checkpoint cp --max-steps 100"},    {"L", "--resume cp --max-steps 100"},
      {"cp", "--seed 4 --checkpoint L --max-steps 100"},    {"cp", "--resume L --max-steps 100"},
      {"sub/L", "--seed 4 --checkpoint M --max-steps 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " / " + c.second);
    Folder f;
    f.configure("endless.ini", "fMaximoError = 5.0;", "fMaximoError = 0;");
    fs::create_directory(f.path("sub"));
    fs::create_symlink("cp", f.path("L"));
    fs::create_symlink("../L", f.path("sub/L"));
    fs::create_symlink("L", f.path("M"));
    const pid_t first = f.start(std::string("--config endless.ini --seed 4 --log log.jsonl ") +
                                "--checkpoint " + c.first);
    ASSERT_TRUE(wait_for_line(f, "log.jsonl"));
    EXPECT_EQ(f.run(std::string("--config endless.ini ") + c.second, 120), 8);
    EXPECT_TRUE(mentions(f.err(), "': otra b\xFAsqueda lo est\xE1 usando"));
    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first run goes on";
    kill(first, SIGTERM);
    EXPECT_EQ(wait_at_most(first, 120), 143);
    EXPECT_TRUE(fs::is_symlink(f.path("L")));
    EXPECT_EQ(f.run("--config endless.ini --resume L --max-steps 1", 120), 3) << f.err();
  }
}

// Links of a checkpoint that lead nowhere a file can be made are refused at
// start-up, before anything is written, naming the link and the reason.
TEST(Checkpoint, LinksThatLeadNowhereAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> links;  // name, target
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"a link to itself",
       {{"L", "L"}},
       "L",
       "'L': no se puede seguir el enlace simb\xF3lico 'L': demasiados enlaces simb\xF3licos"},
      {"two links to each other",
       {{"L", "M"}, {"M", "L"}},
       "L",
       "no se puede seguir el enlace simb\xF3lico 'L'"},
      {"a missing folder",
       {{"L", "no/cp"}},
       "L",
       "'L': el enlace simb\xF3lico lleva a 'no/cp': la carpeta no existe"},
      {"a chain into a missing folder",
       {{"sub/L", "../M"}, {"M", "no/cp"}},
       "sub/L",
       "'sub/L': el enlace simb\xF3lico lleva a 'sub/../no/cp': la carpeta no existe"},
      {"a file taken for a folder",
       {{"L", "Ondara16.ini/cp"}},
       "L",
       "lleva a 'Ondara16.ini/cp': una parte de la ruta no es una carpeta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    fs::create_directory(f.path("sub"));
    for (const auto& [name, to] : c.links) fs::create_symlink(to, f.path(name));
    EXPECT_EQ(
        f.run(std::string("--seed 1 --max-steps 10 --log log.jsonl --checkpoint ") + c.name, 120),
        2);
    EXPECT_TRUE(mentions(f.err(),
                         std::string("no se puede escribir el punto de control '") + c.name + "'"));
    EXPECT_TRUE(mentions(f.err(), c.message));
    EXPECT_FALSE(f.has("resultados.txt"));
    EXPECT_FALSE(f.has("log.jsonl"));
    for (const auto& [name, to] : c.links) {
      EXPECT_EQ(fs::read_symlink(f.path(name)), to) << name;
    }
    EXPECT_TRUE(names_beginning(f, "L.").empty());
  }
}

}  // namespace
}  // namespace ondara
