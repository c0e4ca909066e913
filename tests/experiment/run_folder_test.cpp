/*
 * Checks the marker file of a run folder, the naming rules of a sweep and the exclusive lock on a
 * folder, using real files in temporary directories. Marker tests either write and read back a
 * full record or place altered text on disk and look at the verdict. Lock tests pass one result
 * and one reason through successive calls, so each expectation on them has to stand before the
 * next call that may overwrite them.
 */
#include "experiment/run_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

namespace fs = std::filesystem;
using testing::write_bytes;

TEST(RunMarker, ReadsBackWhatWasWritten) {
  testing::ScopedTempDir dir;
  RunMarker marker;
  marker.fingerprint = 0x92791fa1a4b933a3ull;
  marker.seed = 4294967295u;
  marker.has_max_steps = true;
  // Odd and above 2^54, where doubles lie 4 apart: a detour through double would bring back
  // 18446744073709552.
  marker.max_steps = 18446744073709551ull;
  marker.has_max_seconds = true;
  marker.max_seconds = 0.1;  // not exact in binary: must come back as the same double
  marker.state = RunState::stopped;
  marker.wall_seconds = 12.5;
  std::string problem;
  ASSERT_TRUE(write_run_marker(dir.path().string(), marker, problem)) << problem;
  RunMarker read;
  ASSERT_EQ(read_run_marker(dir.path().string(), read), MarkerRead::ok);
  EXPECT_EQ(read.fingerprint, marker.fingerprint);
  EXPECT_EQ(read.seed, marker.seed);
  EXPECT_TRUE(read.has_max_steps);
  EXPECT_EQ(read.max_steps, marker.max_steps);
  EXPECT_EQ(read.max_seconds, 0.1);
  EXPECT_EQ(read.state, RunState::stopped);
  EXPECT_EQ(read.wall_seconds, 12.5);
  EXPECT_TRUE(same_budget(read, marker));
  // The two budgets were equal until here, so a change in the seconds alone must be enough to tell
  // them apart.
  read.max_seconds = 0.2;
  EXPECT_FALSE(same_budget(read, marker));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / ".ondara16-run.tmp"));
}

TEST(RunMarker, TellsAMissingMarkerFromADamagedOne) {
  // A full marker, with "-" for a limit that is not set. The first case shows that it is accepted,
  // so the cases built from it fail through their alteration.
  const std::string good =
      "ondara16-run 1\nfingerprint 00000000000000aa\nseed 3\nmax-steps -\nmax-seconds -\n"
      "state complete\nwall-seconds 1.500000\n";
  struct Case {
    const char* name;
    std::string text;
    MarkerRead expected;
  };
  // The offsets depend on the text above: the last 10 characters are the wall-seconds value with
  // its space and line end, 14 is the length of "ondara16-run 1", and 11 that of "max-steps -".
  // Editing that text means recounting them.
  const Case cases[] = {
      {"as written", good, MarkerRead::ok},
      {"cut short", good.substr(0, good.size() - 10), MarkerRead::damaged},
      {"another header", "ondara16-run 2" + good.substr(14), MarkerRead::damaged},
      {"an unknown state", good.substr(0, good.find("complete")) + "done\nwall-seconds 1.5\n",
       MarkerRead::damaged},
      {"text after it", good + "more\n", MarkerRead::damaged},
      {"a budget that is no number",
       good.substr(0, good.find("max-steps -")) + "max-steps 12x" +
           good.substr(good.find("max-steps -") + 11),
       MarkerRead::damaged},
      {"empty", "", MarkerRead::damaged},
  };
  for (const Case& c : cases) {
    testing::ScopedTempDir dir;
    write_bytes((dir.path() / ".ondara16-run").string(), c.text);
    RunMarker marker;
    EXPECT_EQ(read_run_marker(dir.path().string(), marker), c.expected) << c.name;
  }
  // No marker file at all is missing, whereas the empty file in the table is damaged.
  testing::ScopedTempDir empty;
  RunMarker marker;
  EXPECT_EQ(read_run_marker(empty.path().string(), marker), MarkerRead::missing);
}

TEST(RunFolderLayout, NamesAndTheRulesOfASweep) {
  // The directory and only the last extension go, so "a.b.ini" keeps its inner dot.
  EXPECT_EQ(configuration_name("runs/hard.ini"), "hard");
  EXPECT_EQ(configuration_name("a.b.ini"), "a.b");
  EXPECT_EQ(configuration_name("Ondara16"), "Ondara16");
  EXPECT_EQ(run_folder_path("out", "hard", 7), "out/hard/seed-7");
  struct Case {
    const char* name;
    const char* results;
    bool allowed;
  };
  // A configuration name becomes a folder name, as in out/hard/seed-7. The reserved summary names
  // are matched whole: "summary.csv" is refused, "summary" is not.
  const Case cases[] = {
      {"hard", "resultados.txt", true}, {"hard", "log.jsonl", false},
      {"hard", "../r.txt", false},      {"hard", "sub/r.txt", false},
      {"hard", ".ondara16-run", false}, {"hard", ".ondara16-x", false},
      {".hidden", "r.txt", false},      {"", "r.txt", false},
      {"summary.csv", "r.txt", false},  {"summary.json", "r.txt", false},
      {"summary", "r.txt", true},
  };
  for (const Case& c : cases) {
    // An empty problem text means the layout is allowed.
    EXPECT_EQ(sweep_layout_problem(c.name, c.results).empty(), c.allowed)
        << c.name << " " << c.results;
  }
}

TEST(RunFolderLock, OneHolderAtATime) {
  testing::ScopedTempDir dir;
  FolderLock result = FolderLock::failed;
  std::string reason;
  const int first = lock_run_folder(dir.path().string(), result, reason);
  ASSERT_GE(first, 0);
  EXPECT_EQ(result, FolderLock::locked);
  // The second attempt comes from the same process while the first descriptor is still open, so
  // the lock must exclude a second holder even there.
  EXPECT_LT(lock_run_folder(dir.path().string(), result, reason), 0);
  EXPECT_EQ(result, FolderLock::busy);
  unlock_run_folder(first);
  const int again = lock_run_folder(dir.path().string(), result, reason);
  EXPECT_GE(again, 0);
  unlock_run_folder(again);
  // A folder that does not exist must give failed, not busy, with the lock file's path in the
  // reason.
  EXPECT_LT(lock_run_folder((dir.path() / "missing").string(), result, reason), 0);
  EXPECT_EQ(result, FolderLock::failed);
  EXPECT_NE(reason.find("missing/.ondara16-lock"), std::string::npos) << reason;
}

// The lock is taken on a regular file of the folder opened for writing, as
// a file system that emulates flock by byte-range locks (NFS) needs; it is
// never made in a folder of other files.
TEST(RunFolderLock, LocksARegularFileOpenForWritingAndWritesNoForeignFolder) {
  testing::ScopedTempDir dir;
  FolderLock result = FolderLock::failed;
  std::string reason;
  const int fd = lock_run_folder(dir.path().string(), result, reason);
  ASSERT_GE(fd, 0) << reason;
  struct stat info = {};
  ASSERT_EQ(fstat(fd, &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  // The access mode is a field of values rather than separate bits, so it is masked out and
  // compared as a whole.
  EXPECT_NE(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_TRUE(fs::is_regular_file(dir.path() / ".ondara16-lock"));
  unlock_run_folder(fd);

  testing::ScopedTempDir foreign;
  testing::write_bytes(foreign.file("notes.txt"), "mine\n");
  EXPECT_LT(lock_run_folder(foreign.path().string(), result, reason), 0);
  EXPECT_EQ(result, FolderLock::foreign);
  // Refusing must leave no trace: the lock file may not be created first and the folder judged
  // afterwards.
  EXPECT_FALSE(fs::exists(foreign.path() / ".ondara16-lock"));
  // With the sweep's marker beside them, the folder is the sweep's.
  testing::write_bytes(foreign.file(".ondara16-run"), "ondara16-run 1\n");
  // The header line alone is enough here; the marker's other fields are absent.
  const int marked = lock_run_folder(foreign.path().string(), result, reason);
  EXPECT_GE(marked, 0) << reason;
  unlock_run_folder(marked);

  // A link in the lock file's place is never followed.
  testing::ScopedTempDir linked;
  // The link points to an existing file in the other folder, so following it would succeed in
  // opening something; the last check confirms that its bytes are unchanged.
  fs::create_symlink(foreign.file("notes.txt"), linked.path() / ".ondara16-lock");
  EXPECT_LT(lock_run_folder(linked.path().string(), result, reason), 0);
  EXPECT_EQ(result, FolderLock::failed);
  EXPECT_EQ(testing::read_bytes(foreign.file("notes.txt")), "mine\n");
}

}  // namespace
}  // namespace ondara
