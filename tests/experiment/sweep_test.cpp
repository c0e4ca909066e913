// ondara16 sweep as a user runs it: run folders that hold what a single run
// writes (the results files of the reference runs byte for byte), a sweep
// interrupted in every way and started again ending with the folders of an
// uninterrupted one, refusals before anything runs, and the exit codes.
#include "experiment/sweep.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "experiment/run_folder.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::run_program_in;
using testing::write_bytes;

// Each entry is one reference case: Ondara16.ini, a seed file and an expected folder with
// resultados.txt and log.jsonl. The first test walks this folder, so a new case is picked up by
// itself, but its run has to complete.
const fs::path kCases = fs::path(ONDARA16_SOURCE_DIR) / "tests" / "e2e" / "cases";

// Strips the line end of a seed file, so that the seed can be pasted into a command line and into
// an expected CSV row.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The step of the "complete" line of a reference log.
std::string completion_step(const std::string& log) {
  const size_t at = log.rfind("{\"event\":\"complete\",\"step\":");
  if (at == std::string::npos) return "<none>";
  // 27 is the length of the text searched for, so start is the first digit. The number runs to the
  // closing brace, which requires step to be the last field: {"event":"complete","step":42} gives
  // "42".
  const size_t start = at + 27;
  return log.substr(start, log.find('}', start) - start);
}

// The lines of summary.csv without the wall_seconds column (the sixth).
std::vector<std::string> csv_without_wall_seconds(const std::string& csv) {
  std::vector<std::string> rows;
  std::istringstream lines(csv);
  std::string line;
  while (std::getline(lines, line)) {
    // After five finds comma is the fifth comma and next the sixth. The cut keeps next, so
    // "easy,1,complete,100,1,1.500,0.5" becomes "easy,1,complete,100,1,0.5". Wall time differs
    // from run to run and would spoil any comparison. Lines need at least seven fields.
    size_t comma = 0;
    for (int k = 0; k < 5 && comma != std::string::npos; ++k) comma = line.find(',', comma + 1);
    const size_t next = line.find(',', comma + 1);
    rows.push_back(line.substr(0, comma) + line.substr(next));
  }
  return rows;
}

TEST(Sweep, RunFoldersHoldWhatASingleRunWrites) {
  testing::ScopedTempDir work;
  for (const auto& entry : fs::directory_iterator(kCases)) {
    const std::string name = entry.path().filename().string();
    const std::string seed = trimmed(read_bytes((entry.path() / "seed").string()));
    fs::copy_file(entry.path() / "Ondara16.ini", work.path() / (name + ".ini"));
    const testing::ProgramOutput sweep =
        run_program_in(work.path(), "", "sweep --jobs 2 --seeds " + seed + " " + name + ".ini");
    ASSERT_EQ(sweep.exit_code, 0) << name << ": " << sweep.err;

    const fs::path folder = work.path() / "sweep" / name / ("seed-" + seed);
    EXPECT_EQ(read_bytes((folder / "resultados.txt").string()),
              read_bytes((entry.path() / "expected" / "resultados.txt").string()))
        << name;
    // The log is the single run's, byte for byte.
    const fs::path single = work.path() / ("single-" + name);
    fs::create_directories(single);
    fs::copy_file(entry.path() / "Ondara16.ini", single / "Ondara16.ini");
    ASSERT_EQ(run_program_in(single, "", "--seed " + seed + " --log log.jsonl").exit_code, 1);
    EXPECT_EQ(read_bytes((folder / "log.jsonl").string()),
              read_bytes((single / "log.jsonl").string()))
        << name;
    // Nothing of the sweep's own is left but its marker.
    std::vector<std::string> files;
    for (const auto& file : fs::directory_iterator(folder))
      files.push_back(file.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{".ondara16-lock", ".ondara16-run", "log.jsonl",
                                               "resultados.txt"}));
  }
  const testing::ProgramOutput summary = run_program_in(work.path(), "", "summarize sweep");
  ASSERT_EQ(summary.exit_code, 0) << summary.err;
  const std::vector<std::string> rows =
      csv_without_wall_seconds(read_bytes((work.path() / "sweep" / "summary.csv").string()));
  // Each row's steps are those of the reference run's completion.
  std::vector<fs::path> cases;
  for (const auto& entry : fs::directory_iterator(kCases)) cases.push_back(entry.path());
  std::sort(cases.begin(), cases.end());
  ASSERT_EQ(rows.size(), cases.size() + 1);
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string expected =
        cases[i].filename().string() + "," + trimmed(read_bytes((cases[i] / "seed").string())) +
        ",complete," + completion_step(read_bytes((cases[i] / "expected" / "log.jsonl").string())) +
        ",";
    EXPECT_EQ(rows[i + 1].rfind(expected, 0), 0u) << rows[i + 1] << " vs " << expected;
  }
}

// A configuration that never completes, so that every run stops at its
// budget of steps.
std::string never_complete() {
  // A sweep whose runs stop at their budget ends with code 3, which the tests below therefore take
  // as the normal end.
  return testing::example_configuration_with({{"fMaximoError = 5.0", "fMaximoError = 0"}});
}

// kSeeds and kSeedCount must change together, because the helpers loop from seed 1 to kSeedCount.
// Two tests also name seed-5 directly as the last run to start.
const char* const kSeeds = "1-5";
constexpr int kSeedCount = 5;

// Starts the sweep of hard.ini in work into out, in the background.
pid_t start_sweep(const fs::path& work, const std::string& out, const std::string& budget) {
  // Three jobs for five seeds leave two runs queued at first, so an interruption can meet both
  // running and unstarted runs. The caller has to reap the returned pid with wait_for.
  return testing::spawn_in(
      work.string(), ONDARA16_EXE,
      {"sweep", "--seeds", kSeeds, "--jobs", "3", "--max-steps", budget, "--out", out, "hard.ini"});
}

// Waits (at most 20 s) until some run has logged a champion after its
// first checkpoint.
bool wait_for_a_started_run(const fs::path& out) {
  // The tests interrupt a sweep only after this returns true. Earlier there might be no
  // checkpoint, and starting again would not exercise a continuation.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    for (int seed = 1; seed <= kSeedCount; ++seed) {
      const fs::path folder = out / "hard" / ("seed-" + std::to_string(seed));
      std::error_code error;
      // file_size returns the largest possible value on failure, which would pass the size test
      // while the log does not exist yet. That is why error is tested last, after the call that
      // sets it.
      if (fs::exists(folder / ".ondara16-checkpoint", error) &&
          fs::file_size(folder / "log.jsonl", error) > 200 && !error)
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The pids of the processes whose parent is pid.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  // Linux lists here the children started by the main thread of pid, separated by blanks. If the
  // file cannot be read the result is empty, and a caller would signal nothing.
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t child = 0;
  while (in >> child) children.push_back(child);
  return children;
}

// Waits (at most 20 s) until no process has its working folder under out,
// so that runs orphaned by a killed sweep have stopped.
void wait_for_no_run_in(const fs::path& out) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The cwd links in /proc hold resolved absolute paths, so out is resolved too before the
  // prefixes are compared. canonical throws if out does not exist.
  const std::string prefix = fs::canonical(out).string();
  while (std::chrono::steady_clock::now() < deadline) {
    bool any = false;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::error_code error;
      // Entries that are no process, have just ended or belong to another user give an error here
      // and are passed over.
      const fs::path cwd = fs::read_symlink(entry.path() / "cwd", error);
      if (!error && cwd.string().rfind(prefix, 0) == 0) any = true;
    }
    if (!any) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // This failure does not end the test, so the caller still goes on to its own checks.
  ADD_FAILURE() << "runs still going in " << out;
}

// The files that must be the same as in the uninterrupted sweep.
void expect_same_runs(const fs::path& expected, const fs::path& actual, const std::string& why) {
  // Both folders must come from sweeps of the same seeds and budget. Logs and results are compared
  // byte for byte, and the CSV without its wall times.
  for (int seed = 1; seed <= kSeedCount; ++seed) {
    const std::string run = "hard/seed-" + std::to_string(seed);
    for (const char* file : {"log.jsonl", "resultados.txt"}) {
      EXPECT_EQ(read_bytes((actual / run / file).string()),
                read_bytes((expected / run / file).string()))
          << why << ": " << run << "/" << file;
    }
  }
  EXPECT_EQ(csv_without_wall_seconds(read_bytes((actual / "summary.csv").string())),
            csv_without_wall_seconds(read_bytes((expected / "summary.csv").string())))
      << why;
  // The JSON summary holds no wall time, so it can be compared whole.
  EXPECT_EQ(read_bytes((actual / "summary.json").string()),
            read_bytes((expected / "summary.json").string()))
      << why;
}

class SweepInterrupted : public ::testing::Test {
 protected:
  // Runs before every test of the fixture, each in a temporary folder of its own, so a test may
  // alter "whole" without affecting the others. If the assertion fails, the test body is not run.
  void SetUp() override {
    write_bytes(work_.file("hard.ini"), never_complete());
    const testing::ProgramOutput whole =
        run_program_in(work_.path(), "",
                       std::string("sweep --jobs 3 --max-steps 300000 --out whole --seeds ") +
                           kSeeds + " hard.ini");
    ASSERT_EQ(whole.exit_code, 3) << whole.err;
  }
  testing::ScopedTempDir work_;
};

TEST_F(SweepInterrupted, StartedAgainEndsAsTheUninterruptedSweep) {
  struct Case {
    const char* name;
    int exit_code;  // of the interrupted sweep (1000 + signal: killed by it)
  };
  // The exit code also selects the signal and names the output folder, so it must be unique in
  // this table. A sweep that handles a signal ends with 128 plus its number: SIGINT is 2 and gives
  // 130, SIGTERM is 15 and gives 143. SIGKILL cannot be handled and shows as 1000 + 9 = 1009.
  const Case cases[] = {
      {"SIGINT to the sweep", 130}, {"SIGTERM to the sweep", 143},
      {"SIGHUP to the sweep", 129}, {"SIGKILL to the sweep", 1000 + SIGKILL},
      {"SIGKILL to every run", 9},
  };
  for (const Case& c : cases) {
    const std::string out = std::string("out-") + std::to_string(c.exit_code);
    const pid_t sweep = start_sweep(work_.path(), out, "300000");
    ASSERT_TRUE(wait_for_a_started_run(work_.path() / out)) << c.name;
    if (c.exit_code == 130) kill(sweep, SIGINT);
    if (c.exit_code == 143) kill(sweep, SIGTERM);
    if (c.exit_code == 129) kill(sweep, SIGHUP);
    if (c.exit_code == 1000 + SIGKILL) kill(sweep, SIGKILL);
    // Here the sweep itself survives, loses its running runs and reports the failure with code 9.
    if (c.exit_code == 9) {
      for (pid_t run : children_of(sweep)) kill(run, SIGKILL);
    }
    EXPECT_EQ(testing::exit_code_of(testing::wait_for(sweep)), c.exit_code) << c.name;
    // A sweep killed by SIGKILL cannot stop its runs. Started again too early, the sweep could
    // find their folders still in use.
    wait_for_no_run_in(work_.path() / out);
    // Only a signal that the sweep can catch leaves it time to print how to continue.
    if (c.exit_code == 130 || c.exit_code == 143 || c.exit_code == 129) {
      const std::string err = read_bytes(work_.file("stderr.txt"));
      EXPECT_NE(err.find("la misma orden las contin\xFA"), std::string::npos)
          << c.name << ": " << err;
    }
    // The same command as in start_sweep is given again, and the result must not show that there
    // was an interruption.
    const testing::ProgramOutput again = run_program_in(
        work_.path(), "",
        "sweep --jobs 3 --max-steps 300000 --out " + out + " --seeds " + kSeeds + " hard.ini");
    EXPECT_EQ(again.exit_code, 3) << c.name << ": " << again.err;
    expect_same_runs(work_.path() / "whole", work_.path() / out, c.name);
  }
}

// The threads of each of the last runs, worked by hand: the jobs shared out,
// the first runs (in the order they started) taking what does not divide.
TEST(Sweep, ProcessorSharesOfTheLastRuns) {
  struct Case {
    size_t jobs;
    size_t left;
    std::vector<int> shares;
  };
  const Case cases[] = {
      {8, 1, {8}},
      {8, 2, {4, 4}},
      {8, 3, {3, 3, 2}},
      {8, 5, {2, 2, 2, 1, 1}},
      {8, 8, {1, 1, 1, 1, 1, 1, 1, 1}},
      {4, 6, {1, 1, 1, 1, 1, 1}},
      {1, 1, {1}},
      {100, 1, {64}},
      {100, 2, {50, 50}},
  };
  for (const Case& c : cases) {
    std::vector<int> shares;
    for (size_t i = 0; i < c.left; ++i) shares.push_back(processor_share(c.jobs, c.left, i));
    EXPECT_EQ(shares, c.shares) << c.jobs << " jobs, " << c.left << " left";
  }
}

// The value of --threads on the command line of process pid, or "" when it
// has none (or has ended).
std::string threads_argument(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--threads") return args[i + 1];
  }
  return "";
}

// With fewer runs than jobs, the runs go on with the free processors: two
// runs of a sweep of four jobs are each continued on two threads, and the
// folders end as those of a sweep that ran one run at a time on one thread.
TEST(Sweep, TheLastRunsTakeTheFreeProcessors) {
  testing::ScopedTempDir work;
  write_bytes(work.file("hard.ini"), never_complete());
  const testing::ProgramOutput single = run_program_in(
      work.path(), "", "sweep --jobs 1 --max-steps 1500000 --out single --seeds 1-2 hard.ini");
  ASSERT_EQ(single.exit_code, 3) << single.err;

  const pid_t sweep = testing::spawn_in(work.path().string(), ONDARA16_EXE,
                                        {"sweep", "--seeds", "1-2", "--jobs", "4", "--max-steps",
                                         "1500000", "--out", "shared", "hard.ini"});
  // Watches the runs' command lines until one goes on with two threads.
  bool grown = false;
  int status = 0;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!grown && !ended && std::chrono::steady_clock::now() < deadline) {
    for (pid_t run : children_of(sweep)) grown = grown || threads_argument(run) == "2";
    ended = waitpid(sweep, &status, WNOHANG) == sweep;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!grown && !ended) kill(sweep, SIGTERM);
  EXPECT_TRUE(grown) << "no run went on with two threads";
  if (!ended) status = testing::wait_for(sweep);
  EXPECT_EQ(testing::exit_code_of(status), 3);
  for (int seed = 1; seed <= 2; ++seed) {
    const std::string run = "hard/seed-" + std::to_string(seed);
    for (const char* file : {"log.jsonl", "resultados.txt"}) {
      EXPECT_EQ(read_bytes((work.path() / "shared" / run / file).string()),
                read_bytes((work.path() / "single" / run / file).string()))
          << run << "/" << file;
    }
  }
  EXPECT_EQ(
      csv_without_wall_seconds(read_bytes((work.path() / "shared" / "summary.csv").string())),
      csv_without_wall_seconds(read_bytes((work.path() / "single" / "summary.csv").string())));
}

// Under nohup (SIGHUP ignored) a hangup neither stops the sweep nor its
// runs: it ends as the uninterrupted sweep.
TEST_F(SweepInterrupted, AHangupIgnoredAtStartLeavesTheSweepGoing) {
  // An ignored signal stays ignored across exec, as under nohup. exec also makes the sweep take
  // over the shell's pid, so the kill and children_of below reach the sweep and not a shell around
  // it.
  const std::string command = std::string("trap '' HUP; exec '") + ONDARA16_EXE +
                              "' sweep --seeds " + kSeeds +
                              " --jobs 3 --max-steps 300000 --out nohup hard.ini";
  const pid_t sweep = testing::spawn_in(work_.path().string(), "/bin/sh", {"-c", command});
  ASSERT_TRUE(wait_for_a_started_run(work_.path() / "nohup"));
  kill(sweep, SIGHUP);
  // The runs get the signal as well, so they too must have inherited that it is ignored.
  for (pid_t run : children_of(sweep)) kill(run, SIGHUP);
  EXPECT_EQ(testing::exit_code_of(testing::wait_for(sweep)), 3);
  expect_same_runs(work_.path() / "whole", work_.path() / "nohup", "SIGHUP ignored");
}

TEST_F(SweepInterrupted, ASecondSweepLeavesTheRunsOfTheFirstAlone) {
  const pid_t first = start_sweep(work_.path(), "shared", "300000");
  // The second sweep must start while runs of the first are under way, or it would meet no folder
  // in use.
  ASSERT_TRUE(wait_for_a_started_run(work_.path() / "shared"));
  const testing::ProgramOutput second =
      run_program_in(work_.path(), "",
                     std::string("sweep --jobs 3 --max-steps 300000 --out shared --seeds ") +
                         kSeeds + " hard.ini");
  // The second sweep is refused as a whole with code 2, and the first must end as if it had been
  // alone.
  EXPECT_EQ(second.exit_code, 2) << second.err;
  EXPECT_NE(second.err.find("en uso por otro barrido"), std::string::npos) << second.err;
  EXPECT_EQ(testing::exit_code_of(testing::wait_for(first)), 3);
  expect_same_runs(work_.path() / "whole", work_.path() / "shared", "two sweeps at once");
}

// A folder that another sweep (here the test, holding its lock) takes after
// this sweep judged it is waited for, not counted as a failed run: the
// sweep says so, goes on with its other runs, and runs it once the lock is
// let go, ending as the uninterrupted sweep.
TEST_F(SweepInterrupted, AFolderTakenByAnotherSweepAfterThePlanIsWaitedFor) {
  const pid_t sweep = testing::spawn_in(work_.path().string(), ONDARA16_EXE,
                                        {"sweep", "--seeds", kSeeds, "--jobs", "1", "--max-steps",
                                         "300000", "--out", "later", "hard.ini"});
  ASSERT_TRUE(wait_for_a_started_run(work_.path() / "later"));
  const fs::path taken = work_.path() / "later" / "hard" / "seed-5";
  ASSERT_FALSE(fs::exists(taken)) << "the sweep reached seed 5 before the test took it";
  fs::create_directories(taken);
  FolderLock result = FolderLock::failed;
  std::string reason;
  const int lock = lock_run_folder(taken.string(), result, reason);
  ASSERT_GE(lock, 0) << reason;
  // The sweep reaches seed 5 after the four before it and waits.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string err;
  while (std::chrono::steady_clock::now() < deadline &&
         err.find("se espera a que lo deje") == std::string::npos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    err = read_bytes(work_.file("stderr.txt"));
  }
  EXPECT_NE(err.find("'later/hard/seed-5' est\xE1 en uso por otro barrido; se espera"),
            std::string::npos)
      << err;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(waitpid(sweep, &status, WNOHANG), 0) << "the sweep ended without the held run";
  std::vector<std::string> held;
  for (const auto& file : fs::directory_iterator(taken)) held.push_back(file.path().filename());
  EXPECT_EQ(held, std::vector<std::string>{".ondara16-lock"})
      << "the sweep wrote into a folder another sweep holds";
  unlock_run_folder(lock);
  EXPECT_EQ(testing::exit_code_of(testing::wait_for(sweep)), 3);
  expect_same_runs(work_.path() / "whole", work_.path() / "later", "a folder waited for");
}

TEST_F(SweepInterrupted, AConfigurationEditedDuringTheSweepStartsNoFurtherRun) {
  const pid_t sweep = testing::spawn_in(work_.path().string(), ONDARA16_EXE,
                                        {"sweep", "--seeds", kSeeds, "--jobs", "1", "--max-steps",
                                         "300000", "--out", "edited", "hard.ini"});
  ASSERT_TRUE(wait_for_a_started_run(work_.path() / "edited"));
  std::string edited = never_complete();
  edited.replace(edited.find("iNumCiclos = 200"), 16, "iNumCiclos = 201");
  write_bytes(work_.file("hard.ini"), edited);
  EXPECT_EQ(testing::exit_code_of(testing::wait_for(sweep)), 9);
  const std::string err = read_bytes(work_.file("stderr.txt"));
  EXPECT_NE(err.find("ha cambiado desde que empez\xF3 el barrido"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(work_.path() / "edited" / "hard" / "seed-5" / "log.jsonl"));
}

// A change of the file that leaves every value as it was (its mode, its
// times, a comment added) does not stop the sweep, which ends as the
// uninterrupted one.
TEST_F(SweepInterrupted, AConfigurationTouchedDuringTheSweepKeepsItGoing) {
  const pid_t sweep = testing::spawn_in(work_.path().string(), ONDARA16_EXE,
                                        {"sweep", "--seeds", kSeeds, "--jobs", "1", "--max-steps",
                                         "300000", "--out", "touched", "hard.ini"});
  ASSERT_TRUE(wait_for_a_started_run(work_.path() / "touched"));
  fs::permissions(work_.path() / "hard.ini", fs::perms::owner_exec, fs::perm_options::add);
  fs::last_write_time(work_.path() / "hard.ini",
                      fs::last_write_time(work_.path() / "hard.ini") + std::chrono::hours(1));
  write_bytes(work_.file("hard.ini"), never_complete() + "; a comment\n");
  EXPECT_EQ(testing::exit_code_of(testing::wait_for(sweep)), 3)
      << read_bytes(work_.file("stderr.txt"));
  expect_same_runs(work_.path() / "whole", work_.path() / "touched", "a touched configuration");
}

// Runs of another configuration are never added under a name that holds
// runs: the sweep (and so each task of the Slurm script) refuses, naming a
// run there and every key that differs with both values, before it runs
// anything.
TEST(Sweep, RefusesToAddRunsOfAnotherConfigurationToAName) {
  testing::ScopedTempDir work;
  write_bytes(work.file("Ondara16.ini"), testing::example_configuration_with({}));
  ASSERT_EQ(run_program_in(work.path(), "", "sweep --seeds 1-2 --out s Ondara16.ini").exit_code, 0);
  write_bytes(work.file("Ondara16.ini"),
              testing::example_configuration_with(
                  {{"fMaximoError = 5.0", "fMaximoError = 4.5"}, {"iXfin = 10", "iXfin = 9"}}));
  for (const char* seeds : {"--seeds 3-4", "--seeds 3 --jobs 1 --no-summary"}) {
    const testing::ProgramOutput sweep =
        run_program_in(work.path(), "", std::string("sweep --out s ") + seeds + " Ondara16.ini");
    EXPECT_EQ(sweep.exit_code, 2) << seeds << ": " << sweep.err;
    EXPECT_NE(sweep.err.find("'s/Ondara16' tiene ejecuciones de otra configuraci\xF3n que "
                             "'Ondara16.ini' ('s/Ondara16/seed-1': fMaximoError 5 y 4.5, iXfin 10 "
                             "y 9, el primer valor el de esa ejecuci\xF3n)"),
              std::string::npos)
        << seeds << ": " << sweep.err;
    EXPECT_FALSE(fs::exists(work.path() / "s" / "Ondara16" / "seed-3")) << seeds;
  }
}

TEST_F(SweepInterrupted, EndedRunsAreKeptAndALongerBudgetContinuesThem) {
  const fs::path log = work_.path() / "whole" / "hard" / "seed-2" / "log.jsonl";
  const std::string before = read_bytes(log.string());
  // The same sweep given again would write the same bytes, so only the time of writing can show
  // that the ended runs were not run a second time.
  const auto written = fs::last_write_time(log);
  const testing::ProgramOutput same = run_program_in(
      work_.path(), "",
      std::string("sweep --jobs 3 --max-steps 300000 --out whole --progress --seeds ") + kSeeds +
          " hard.ini");
  EXPECT_EQ(same.exit_code, 3) << same.err;
  EXPECT_EQ(fs::last_write_time(log), written);
  // All five runs count as done and stopped, with none in progress, although this call has run
  // nothing.
  EXPECT_NE(same.err.find("ejecuciones 5/5 hechas: 0 completas, 5 detenidas; 0 en curso; hecho en"),
            std::string::npos)
      << same.err;

  // 300000 steps continued to 450000 are the run of 450000 steps.
  const testing::ProgramOutput longer = run_program_in(
      work_.path(), "",
      std::string("sweep --jobs 3 --max-steps 450000 --out whole --seeds ") + kSeeds + " hard.ini");
  EXPECT_EQ(longer.exit_code, 3) << longer.err;
  // The reference for the longer budget is a sweep that goes to 450000 steps without a break, in a
  // folder of its own.
  const testing::ProgramOutput direct =
      run_program_in(work_.path(), "",
                     std::string("sweep --jobs 3 --max-steps 450000 --out direct --seeds ") +
                         kSeeds + " hard.ini");
  EXPECT_EQ(direct.exit_code, 3) << direct.err;
  expect_same_runs(work_.path() / "direct", work_.path() / "whole", "longer budget");
  // Guards against an empty success: if --max-steps had no effect, both folders would hold the
  // same logs of 300000 steps and still agree.
  EXPECT_NE(read_bytes(log.string()), before);
}

// A run whose log write failed (here under a file-size limit, which ends
// the log while the search goes on) is started over by the next sweep, which
// then ends with the folders of a sweep that never failed: for runs that
// complete (the results file is whole, the log is not) and for runs that
// stop at their budget (the checkpoint is past the log's end).
TEST(Sweep, ARunWhoseLogWriteFailedIsStartedOverByTheNextSweep) {
  struct Case {
    const char* name;
    const char* blocks;  // of the file-size limit, 512 bytes each
    const char* seeds;
    int seed_count;
    const char* budget;
    int exit_code;  // of the sweep without the limit
  };
  const Case cases[] = {
      {"complete runs", "20", "1-4", 4, "", 0},
      {"runs stopped by their budget", "12", "1-8", 8, "--max-steps 200000 ", 3},
  };
  for (const Case& c : cases) {
    testing::ScopedTempDir work;
    write_bytes(work.file("Ondara16.ini"), testing::example_configuration_with({}));
    const std::string sweep = std::string("sweep --jobs 4 ") + c.budget + "--seeds " + c.seeds;
    const testing::ProgramOutput clean =
        run_program_in(work.path(), "", sweep + " --out clean Ondara16.ini");
    ASSERT_EQ(clean.exit_code, c.exit_code) << c.name << ": " << clean.err;
    const std::string limited = "cd '" + work.path().string() + "' && (ulimit -f " + c.blocks +
                                "; exec '" + ONDARA16_EXE + "' " + sweep +
                                " --out cut Ondara16.ini) > /dev/null 2> limited.txt";
    const int status = std::system(limited.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 9) << c.name << ": " << read_bytes(work.file("limited.txt"));
    const testing::ProgramOutput again =
        run_program_in(work.path(), "", sweep + " --out cut Ondara16.ini");
    EXPECT_EQ(again.exit_code, c.exit_code) << c.name << ": " << again.err;
    for (int seed = 1; seed <= c.seed_count; ++seed) {
      const std::string run = "Ondara16/seed-" + std::to_string(seed);
      for (const char* file : {"log.jsonl", "resultados.txt"}) {
        EXPECT_TRUE(read_bytes((work.path() / "cut" / run / file).string()) ==
                    read_bytes((work.path() / "clean" / run / file).string()))
            << c.name << ": " << run << "/" << file << " differs from the clean sweep's";
      }
    }
    EXPECT_EQ(read_bytes((work.path() / "cut" / "summary.json").string()),
              read_bytes((work.path() / "clean" / "summary.json").string()))
        << c.name;
  }
}

// A run stopped by a signal sent to it alone is not a finished sweep: the
// sweep ends with the stop's code, summarize says the summary leaves it out
// (exit 3), and the same command then finishes it.
TEST_F(SweepInterrupted, ARunStoppedAloneIsNoSuccess) {
  const pid_t sweep = start_sweep(work_.path(), "alone", "300000");
  ASSERT_TRUE(wait_for_a_started_run(work_.path() / "alone"));
  // The run signalled is one that has written its first checkpoint, and so
  // takes the signal as a request to stop at a step boundary: a run still
  // in its start-up would be ended by it at once.
  pid_t stopped = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (stopped < 0 && std::chrono::steady_clock::now() < deadline) {
    for (pid_t run : children_of(sweep)) {
      std::error_code error;
      const fs::path folder = fs::read_symlink("/proc/" + std::to_string(run) + "/cwd", error);
      if (!error && fs::exists(folder / ".ondara16-checkpoint", error) &&
          fs::file_size(folder / "log.jsonl", error) > 200 && !error) {
        stopped = run;
        break;
      }
    }
    if (stopped < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_GT(stopped, 0);
  kill(stopped, SIGTERM);
  EXPECT_EQ(testing::exit_code_of(testing::wait_for(sweep)), 143);
  const std::string err = read_bytes(work_.file("stderr.txt"));
  EXPECT_NE(err.find("1 ejecuci\xF3n fue detenida por una se\xF1"
                     "al que no pas\xF3 por el barrido"),
            std::string::npos)
      << err;
  const testing::ProgramOutput summary = run_program_in(work_.path(), "", "summarize alone");
  EXPECT_EQ(summary.exit_code, 3) << summary.err;
  EXPECT_NE(summary.err.find("1 ejecuci\xF3n sin terminar queda fuera"), std::string::npos)
      << summary.err;
  const testing::ProgramOutput again = run_program_in(
      work_.path(), "",
      std::string("sweep --jobs 3 --max-steps 300000 --out alone --seeds ") + kSeeds + " hard.ini");
  EXPECT_EQ(again.exit_code, 3) << again.err;
  expect_same_runs(work_.path() / "whole", work_.path() / "alone", "a run stopped alone");
}

// More runs at a time than the limit of open files leaves room for are
// lowered to what it allows, with a note, and every run is done: none is
// reported as a damaged folder for want of a descriptor.
TEST(Sweep, RunsAtATimeAreLoweredToTheOpenFileLimit) {
  testing::ScopedTempDir work;
  write_bytes(work.file("Ondara16.ini"), testing::example_configuration_with({}));
  const std::string command = "cd '" + work.path().string() + "' && (ulimit -n 40; exec '" +
                              ONDARA16_EXE +
                              "' sweep --seeds 1-30 --jobs 100 --out many Ondara16.ini) "
                              "> stdout.txt 2> stderr.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  const std::string err = read_bytes(work.file("stderr.txt"));
  EXPECT_EQ(WEXITSTATUS(status), 0) << err;
  EXPECT_EQ(err,
            "ondara16 sweep: 100 ejecuciones a la vez se reducen a 12: el l\xEDmite de archivos "
            "abiertos (ulimit -n) es 40, y cada ejecuci\xF3n a la vez ocupa 2 adem\xE1s de los 16 "
            "del barrido\n");
  EXPECT_NE(read_bytes(work.file("stdout.txt")).find("Ondara16                      30        30"),
            std::string::npos)
      << read_bytes(work.file("stdout.txt"));
  const std::string too_few = "cd '" + work.path().string() + "' && (ulimit -n 17; exec '" +
                              ONDARA16_EXE + "' sweep --seeds 1 --out none Ondara16.ini) " +
                              "> stdout.txt 2> stderr.txt";
  const int refused = std::system(too_few.c_str());
  ASSERT_TRUE(WIFEXITED(refused));
  EXPECT_EQ(WEXITSTATUS(refused), 2);
  EXPECT_NE(read_bytes(work.file("stderr.txt"))
                .find("el l\xEDmite de archivos abiertos (ulimit -n) es 17; un barrido necesita "
                      "al menos 18"),
            std::string::npos)
      << read_bytes(work.file("stderr.txt"));
  EXPECT_FALSE(fs::exists(work.path() / "none"));
}

// A marker that cannot be read is said as what keeps it from being read,
// never as damage.
TEST(Sweep, AMarkerThatCannotBeReadIsNotCalledDamaged) {
  testing::ScopedTempDir work;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the sweep as another user";
  write_bytes(work.file("Ondara16.ini"), testing::example_configuration_with({}));
  ASSERT_EQ(run_program_in(work.path(), "", "sweep --seeds 1 --out s Ondara16.ini").exit_code, 0);
  for (const auto& entry : fs::recursive_directory_iterator(work.path() / "s"))
    fs::permissions(entry.path(), fs::perms::all);
  fs::permissions(work.path() / "s", fs::perms::all);
  fs::permissions(work.path() / "Ondara16.ini", fs::perms::all);
  fs::permissions(work.path() / "s" / "Ondara16" / "seed-1" / ".ondara16-run", fs::perms::none);
  const testing::ProgramOutput sweep = run_program_in(
      work.path(), "", "sweep --seeds 1 --out s Ondara16.ini", testing::RunAs::unprivileged);
  EXPECT_EQ(sweep.exit_code, 2) << sweep.err;
  EXPECT_NE(sweep.err.find("no se puede leer la marca 's/Ondara16/seed-1/.ondara16-run': no hay "
                           "permiso"),
            std::string::npos)
      << sweep.err;
  EXPECT_EQ(sweep.err.find("da\xF1"), std::string::npos) << sweep.err;
}

// A configuration's name may hold a line feed, a carriage return or a tab:
// the sweep's messages and its table show them as escapes, never as bytes
// that break a line or move the cursor; the folders keep the real name.
TEST(Sweep, ShowsControlBytesOfNamesAsEscapes) {
  testing::ScopedTempDir work;
  const std::string name = "odd\n\r\tname";
  write_bytes(work.file(name + ".ini"), testing::example_configuration_with({}));
  const pid_t sweep = testing::spawn_in(work.path().string(), ONDARA16_EXE,
                                        {"sweep", "--seeds", "1", "--out", "s", name + ".ini"});
  ASSERT_EQ(testing::exit_code_of(testing::wait_for(sweep)), 0)
      << read_bytes(work.file("stderr.txt"));
  EXPECT_TRUE(fs::is_directory(work.path() / "s" / name / "seed-1"));
  const std::string table = read_bytes(work.file("stdout.txt"));
  EXPECT_NE(table.find("odd\\n\\r\\tname "), std::string::npos) << table;
  EXPECT_EQ(table.find(name), std::string::npos) << table;

  write_bytes((work.path() / "s" / name / "seed-2").string(), "not a folder\n");
  const pid_t refused = testing::spawn_in(work.path().string(), ONDARA16_EXE,
                                          {"sweep", "--seeds", "2", "--out", "s", name + ".ini"});
  EXPECT_EQ(testing::exit_code_of(testing::wait_for(refused)), 2);
  const std::string err = read_bytes(work.file("stderr.txt"));
  EXPECT_NE(err.find("'s/odd\\n\\r\\tname/seed-2' existe y no es una carpeta"), std::string::npos)
      << err;
  EXPECT_EQ(err.find(name), std::string::npos) << err;
}

// The summary of a sweep covers every run in its folder: a table of more
// runs than the command ran says so.
TEST(Sweep, ATableOfMoreRunsThanTheCommandRanSaysSo) {
  testing::ScopedTempDir work;
  write_bytes(work.file("Ondara16.ini"), testing::example_configuration_with({}));
  const testing::ProgramOutput all =
      run_program_in(work.path(), "", "sweep --seeds 1-3 --out s Ondara16.ini");
  ASSERT_EQ(all.exit_code, 0) << all.err;
  EXPECT_EQ(all.out.find("abarca"), std::string::npos) << all.out;
  const testing::ProgramOutput one =
      run_program_in(work.path(), "", "sweep --seeds 2 --out s Ondara16.ini");
  ASSERT_EQ(one.exit_code, 0) << one.err;
  EXPECT_NE(one.out.find("\n(la tabla abarca 3 ejecuciones en 's', no solo la 1 de esta orden)\n"),
            std::string::npos)
      << one.out;
}

// What a refused sweep must leave: the named folder as it was, nothing run.
struct Refusal {
  const char* name;
  // Called once the finished sweep "done" exists in work, so it can copy a real run from there. As
  // a plain function pointer it takes only lambdas that capture nothing.
  void (*prepare)(const fs::path& work);
  // Appended to "sweep --out out ".
  const char* args;
  int exit_code;
  const char* message;
};

void copy_run(const fs::path& from, const fs::path& to) {
  // fs::copy creates the last folder of the path but not its missing parents.
  fs::create_directories(to.parent_path());
  fs::copy(from, to, fs::copy_options::recursive);
}

TEST(Sweep, RefusesBeforeRunningAnything) {
  const Refusal cases[] = {
      {"the run of another seed",
       [](const fs::path& work) {
         copy_run(work / "done" / "Ondara16" / "seed-1", work / "out" / "Ondara16" / "seed-2");
       },
       "--seeds 1-3 Ondara16.ini", 2, "contiene la ejecuci\xF3n de la semilla 1"},
      {"the run of another configuration",
       [](const fs::path& work) {
         write_bytes(
             (work / "other.ini").string(),
             testing::example_configuration_with({{"iNumCiclos = 200", "iNumCiclos = 100"}}));
         copy_run(work / "done" / "Ondara16" / "seed-1", work / "out" / "other" / "seed-1");
       },
       "--seeds 1-3 other.ini", 2, "de otra configuraci\xF3n"},
      {"files without a marker",
       [](const fs::path& work) {
         fs::create_directories(work / "out" / "Ondara16" / "seed-3");
         write_bytes((work / "out" / "Ondara16" / "seed-3" / "notes.txt").string(), "mine\n");
       },
       "--seeds 1-3 Ondara16.ini", 2, "ninguna marca"},
      {"a damaged marker",
       [](const fs::path& work) {
         copy_run(work / "done" / "Ondara16" / "seed-1", work / "out" / "Ondara16" / "seed-1");
         write_bytes((work / "out" / "Ondara16" / "seed-1" / ".ondara16-run").string(), "seed 1\n");
       },
       "--seeds 1-3 Ondara16.ini", 2, "est\xE1 da\xF1"},
      // Summarized under a budget it did not have, the run would count as
      // complete where that budget stops it.
      {"a run beyond a smaller budget",
       [](const fs::path& work) {
         copy_run(work / "done" / "Ondara16" / "seed-1", work / "out" / "Ondara16" / "seed-1");
       },
       "--seeds 1-3 --max-steps 10 Ondara16.ini", 2, "pasos, m\xE1s que --max-steps 10"},
      {"a log that is a folder",
       [](const fs::path& work) {
         copy_run(work / "done" / "Ondara16" / "seed-1", work / "out" / "Ondara16" / "seed-1");
         const fs::path log = work / "out" / "Ondara16" / "seed-1" / "log.jsonl";
         fs::remove(log);
         fs::create_directories(log);
       },
       "--seeds 1-3 Ondara16.ini", 2, "es una carpeta"},
      {"a refused configuration",
       [](const fs::path& work) {
         write_bytes((work / "bad.ini").string(),
                     testing::example_configuration_with({{"iXfin = 10", "iXfin = 60"}}));
       },
       "--seeds 1-3 Ondara16.ini bad.ini", 1, "bad.ini: iXini = 0"},
      {"a results file named log.jsonl",
       [](const fs::path& work) {
         write_bytes((work / "logname.ini").string(),
                     testing::example_configuration_with(
                         {{"sArchResult = resultados.txt", "sArchResult = log.jsonl"}}));
       },
       "--seeds 1-3 logname.ini", 1, "sArchResult es log.jsonl"},
      {"a results file in another folder",
       [](const fs::path& work) {
         write_bytes((work / "up.ini").string(),
                     testing::example_configuration_with(
                         {{"sArchResult = resultados.txt", "sArchResult = ../r.txt"}}));
       },
       "--seeds 1-3 up.ini", 1, "otra carpeta"},
      {"a configuration of more than 1 MB",
       [](const fs::path& work) {
         std::string big = testing::example_configuration_with({});
         while (big.size() <= (size_t{1} << 20)) big += "; a comment line of the padding\n";
         write_bytes((work / "big.ini").string(), big);
       },
       "--seeds 1-3 big.ini", 1, "'big.ini' tiene m\xE1s de 1048576 bytes"},
      {"a missing configuration", [](const fs::path&) {}, "--seeds 1-3 missing.ini", 1,
       "no se puede abrir la configuraci\xF3n 'missing.ini'"},
      {"two configurations of one name",
       [](const fs::path& work) {
         fs::create_directories(work / "a");
         fs::copy_file(work / "Ondara16.ini", work / "a" / "Ondara16.ini");
       },
       "--seeds 1-3 Ondara16.ini a/Ondara16.ini", 2, "las carpetas de ejecuciones 'Ondara16'"},
      {"a malformed seed list", [](const fs::path&) {}, "--seeds 3-1 Ondara16.ini", 2,
       "'3-1' termina por debajo"},
      {"no seed list", [](const fs::path&) {}, "Ondara16.ini", 2, "necesita --seeds"},
      {"--jobs 0", [](const fs::path&) {}, "--jobs 0 --seeds 1 Ondara16.ini", 2,
       "--jobs necesita un n\xFAmero de ejecuciones a la vez de 1 a 4096; se recibi\xF3 '0'"},
      {"an option given twice", [](const fs::path&) {}, "--seeds 1 --seeds 2 Ondara16.ini", 2,
       "dos veces con valores distintos ('1' y '2')"},
      {"an unknown option", [](const fs::path&) {}, "--seeds 1 --fast Ondara16.ini", 2,
       "opci\xF3n desconocida '--fast'"},
      {"an output folder that cannot be created",
       [](const fs::path& work) { write_bytes((work / "out").string(), "a file\n"); },
       "--seeds 1 Ondara16.ini", 2, "no se puede crear la carpeta de salida"},
      {"an output folder that is a link to nothing",
       [](const fs::path& work) { fs::create_symlink("runs/gone", work / "out"); },
       "--seeds 1 Ondara16.ini", 2,
       "la carpeta de salida 'out' es un enlace simb\xF3lico a 'runs/gone', que no existe"},
  };
  for (const Refusal& c : cases) {
    testing::ScopedTempDir work;
    write_bytes(work.file("Ondara16.ini"), testing::example_configuration_with({}));
    ASSERT_EQ(run_program_in(work.path(), "", "sweep --seeds 1 --out done Ondara16.ini").exit_code,
              0);
    c.prepare(work.path());
    const auto before = [&] {
      std::vector<std::string> listing;
      if (!fs::is_directory(work.path() / "out")) return listing;
      for (const auto& entry : fs::recursive_directory_iterator(work.path() / "out"))
        listing.push_back(entry.path().string() + " " +
                          (entry.is_regular_file() ? read_bytes(entry.path().string()) : ""));
      std::sort(listing.begin(), listing.end());
      return listing;
    };
    const std::vector<std::string> listing = before();
    const testing::ProgramOutput sweep =
        run_program_in(work.path(), "", std::string("sweep --out out ") + c.args);
    EXPECT_EQ(sweep.exit_code, c.exit_code) << c.name << ": " << sweep.err;
    EXPECT_NE(sweep.err.find(c.message), std::string::npos) << c.name << ": " << sweep.err;
    EXPECT_EQ(before(), listing) << c.name;
  }
}

// A configuration that cannot be opened is told once, naming the file given:
// the reader's fixed message of a plain run (which names Ondara16.ini, in
// Windows-1252 bytes) has no place among the sweep's messages.
TEST(Sweep, AMissingConfigurationIsNamedOnceAsGiven) {
  testing::ScopedTempDir work;
  // The locale asks for English in UTF-8, and the expected text below is the English one.
  const testing::ProgramOutput sweep =
      run_program_in(work.path(), "LC_ALL=C.UTF-8 LANGUAGE=en", "sweep --seeds 1 missing.ini");
  EXPECT_EQ(sweep.exit_code, 1);
  EXPECT_EQ(sweep.out, "");
  EXPECT_EQ(sweep.err.find("Ondara16.ini"), std::string::npos) << sweep.err;
  // rfind from position 0 tests the start, so nothing may be printed before this message. What
  // follows the last colon is left open.
  EXPECT_EQ(sweep.err.rfind("ondara16 sweep: cannot open the configuration 'missing.ini': ", 0), 0u)
      << sweep.err;
  // A single line end means a single message.
  EXPECT_EQ(std::count(sweep.err.begin(), sweep.err.end(), '\n'), 1) << sweep.err;
}

}  // namespace
}  // namespace ondara
