#include "files/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "files/file_lock.h"
#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

// The names in folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesNoTemporary) {
  testing::ScopedTempDir dir;
  const std::string path = dir.file("cp");
  testing::write_bytes(path, std::string(5000, 'o'));
  AtomicFile file(path);
  const uint8_t bytes[] = {1, 2, 3};
  char reason[300] = "";
  ASSERT_TRUE(file.replace(bytes, sizeof bytes, reason, sizeof reason)) << reason;
  EXPECT_EQ(testing::read_bytes(path), std::string("\x01\x02\x03", 3));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// A name of the longest length the folder allows still has room for the
// temporary file, whose name is cut short instead.
TEST(AtomicFile, NamesUpToTheLongestAllowedAreReplaced) {
  for (const size_t length : {size_t{244}, size_t{245}, size_t{251}, size_t{252}, size_t{255}}) {
    SCOPED_TRACE(length);
    testing::ScopedTempDir dir;
    const std::string path = dir.file(std::string(length, 'n'));
    const uint8_t bytes[] = {7, 8};
    char reason[600] = "";
    AtomicFile file(path);
    ASSERT_TRUE(file.replace(bytes, sizeof bytes, reason, sizeof reason)) << reason;
    ASSERT_TRUE(file.replace(bytes, 1, reason, sizeof reason)) << reason;
    EXPECT_EQ(testing::read_bytes(path), std::string("\x07", 1));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
  }
}

// A write that fails half-way (here at the file-size limit, as on a full
// disk) leaves the old file as it was and no temporary file beside it.
TEST(AtomicFile, AFailedWriteLeavesTheOldFile) {
  testing::ScopedTempDir dir;
  const std::string path = dir.file("summary.csv");
  testing::write_bytes(path, "old\n");
  // In a child, so that the limit and the ignored signal stay there.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {1024, 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    std::string reason;
    const bool written = replace_file(path, std::string(4096, 'n'), reason);
    const bool said = reason.find("no se puede escribir '" + path + ".tmp-") == 0;
    _exit(!written && errno == EFBIG && said ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testing::read_bytes(path), "old\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"summary.csv"});
  // The same write without the limit replaces it.
  std::string reason;
  ASSERT_TRUE(replace_file(path, std::string(4096, 'n'), reason)) << reason;
  EXPECT_EQ(testing::read_bytes(path), std::string(4096, 'n'));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"summary.csv"});
}

// A name that is no regular file is never replaced (renaming over a named
// pipe would put a plain file in its place), also through a link; a missing
// folder fails at the temporary file.
TEST(AtomicFile, ANameThatIsNoRegularFileIsLeftAlone) {
  testing::ScopedTempDir dir;
  std::filesystem::create_directory(dir.path() / "folder");
  testing::write_bytes(dir.file("folder/old"), "old");
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink("pipe", dir.path() / "to-pipe");
  const struct {
    const char* name;
    const char* target;
    const char* kind;
  } cases[] = {{"folder", "folder", "una carpeta"},
               {"pipe", "pipe",
                "una tuber\xED"
                "a"},
               {"to-pipe", "pipe",
                "una tuber\xED"
                "a"}};
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_FALSE(replace_file(dir.file(c.name), "new", reason)) << c.name;
    std::string expected = dir.file(c.target);
    expected.insert(0, 1, '\'');
    expected += "' existe y no es un archivo normal (";
    expected += c.kind;
    expected += "); no se toca";
    EXPECT_EQ(reason, expected) << c.name;
  }
  EXPECT_EQ(testing::read_bytes(dir.file("folder/old")), "old");
  EXPECT_TRUE(std::filesystem::is_fifo(dir.path() / "pipe"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "to-pipe"));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder", "pipe", "to-pipe"}));

  std::string reason;
  EXPECT_FALSE(replace_file(dir.file("no/such/cp"), "new", reason));
  EXPECT_EQ(reason.find("no se puede crear '" + dir.file("no/such/cp.tmp-")), 0u) << reason;
}

// create_file writes a name that is free and leaves a taken one as it is,
// with EEXIST; neither leaves a temporary file.
TEST(AtomicFile, CreateWritesOnlyAFreeName) {
  testing::ScopedTempDir dir;
  std::string reason;
  ASSERT_TRUE(create_file(dir.file("copy.ini"), "first\n", reason)) << reason;
  EXPECT_EQ(testing::read_bytes(dir.file("copy.ini")), "first\n");
  errno = 0;
  EXPECT_FALSE(create_file(dir.file("copy.ini"), "second\n", reason));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(testing::read_bytes(dir.file("copy.ini")), "first\n");
  // Through a link that leads to no file yet: the file is made where it
  // leads, and the link stays.
  std::filesystem::create_symlink("made.ini", dir.path() / "link.ini");
  ASSERT_TRUE(create_file(dir.file("link.ini"), "made\n", reason)) << reason;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.ini"));
  EXPECT_EQ(testing::read_bytes(dir.file("made.ini")), "made\n");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"copy.ini", "link.ini", "made.ini"}));
}

// The new file takes the permission bits of the one it replaces; a new
// name gets 0666 less the umask.
TEST(AtomicFile, TheReplacedFileKeepsItsPermissions) {
  testing::ScopedTempDir dir;
  const std::string kept = dir.file("kept");
  testing::write_bytes(kept, "old");
  ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
  std::string reason;
  ASSERT_TRUE(replace_file(kept, "new", reason)) << reason;
  struct stat status = {};
  ASSERT_EQ(stat(kept.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);

  const mode_t mask = umask(027);
  const bool made = replace_file(dir.file("made"), "new", reason);
  umask(mask);
  ASSERT_TRUE(made) << reason;
  ASSERT_EQ(stat(dir.file("made").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// Each case is a folder holding a folder "sub", maybe the old file "sub/cp",
// and the links of the case; the file written is sub/cp, beside which no
// temporary file is left, and every link stays as it was.
TEST(AtomicFile, ReplacesTheFileItsLinksLeadToAndKeepsTheLinks) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> links;  // name, target
    bool old_file;
  };
  const Case cases[] = {
      {"a link to the file", {{"L", "sub/cp"}}, true},
      {"a chain with relative targets",
       {{"L", "sub/M"}, {"sub/M", "../sub/N"}, {"sub/N", "cp"}},
       true},
      {"a dangling link", {{"L", "sub/cp"}}, false},
      {"a dangling chain", {{"L", "sub/M"}, {"sub/M", "cp"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScopedTempDir dir;
    std::filesystem::create_directory(dir.path() / "sub");
    if (c.old_file) testing::write_bytes(dir.file("sub/cp"), "old");
    for (const auto& [name, to] : c.links) std::filesystem::create_symlink(to, dir.path() / name);
    AtomicFile file(dir.file("L"));
    EXPECT_EQ(file.path(), dir.file("L"));
    const uint8_t bytes[] = {4, 5, 6};
    char reason[600] = "";
    for (int write = 0; write < 2; ++write) {
      ASSERT_TRUE(file.replace(bytes, sizeof bytes - write, reason, sizeof reason)) << reason;
    }
    EXPECT_EQ(testing::read_bytes(dir.file("sub/cp")), std::string("\x04\x05", 2));
    for (const auto& [name, to] : c.links) {
      EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / name)) << name;
      EXPECT_EQ(std::filesystem::read_symlink(dir.path() / name), to) << name;
    }
    std::vector<std::string> expected = {"cp"};
    for (const auto& [name, to] : c.links) {
      if (std::string(name).rfind("sub/", 0) == 0) expected.push_back(name + 4);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir.path() / "sub"), expected);
  }
}

// Links that loop lead to no file: every write fails, and nothing is made.
TEST(AtomicFile, LinksThatLoopFailEveryWrite) {
  testing::ScopedTempDir dir;
  std::filesystem::create_symlink("M", dir.path() / "L");
  std::filesystem::create_symlink("L", dir.path() / "M");
  AtomicFile file(dir.file("L"));
  const uint8_t bytes[] = {1};
  char reason[600] = "";
  EXPECT_FALSE(file.replace(bytes, sizeof bytes, reason, sizeof reason));
  EXPECT_EQ(errno, ELOOP);
  EXPECT_NE(std::string(reason).find("no se puede seguir el enlace simb\xF3lico '" + dir.file("L") +
                                     "': demasiados enlaces"),
            std::string::npos)
      << reason;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "L"));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"L", "M"}));
}

// A checkpoint named by a dangling link is claimed where the link points:
// the new file takes that name, locked.
TEST(AtomicFile, ALockClaimsTheNameADanglingLinkLeadsTo) {
  testing::ScopedTempDir dir;
  std::filesystem::create_symlink("cp", dir.path() / "L");
  AtomicFile file(dir.file("L"));
  FileLock lock;
  char reason[600] = "";
  ASSERT_EQ(lock.acquire(file.target().c_str(), reason, sizeof reason), LockResult::missing);
  const uint8_t bytes[] = {9};
  ASSERT_TRUE(file.replace(bytes, sizeof bytes, reason, sizeof reason, &lock)) << reason;
  EXPECT_TRUE(lock.held());
  EXPECT_EQ(testing::read_bytes(dir.file("cp")), "\x09");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "L"));
  // The link and the file are one checkpoint: neither name can be locked again.
  for (const char* name : {"L", "cp"}) {
    FileLock other;
    EXPECT_EQ(other.acquire(dir.file(name).c_str(), reason, sizeof reason), LockResult::in_use)
        << name;
  }
}

// A checkpoint that may be written but not read is locked all the same, so
// that a second run on it is refused; checked as an unprivileged user (the
// tests may run as root, to whom every file is readable).
TEST(AtomicFile, AWriteOnlyCheckpointIsLocked) {
  testing::ScopedTempDir dir;
  const std::string path = dir.file("cp");
  testing::write_bytes(path, "old");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0222), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(10);
    char reason[600] = "";
    FileLock first;
    if (first.acquire(path.c_str(), reason, sizeof reason) != LockResult::locked) _exit(11);
    FileLock second;
    if (second.acquire(path.c_str(), reason, sizeof reason) != LockResult::in_use) _exit(12);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "10: no unprivileged user; 11: not locked; 12: a second lock was taken";
  EXPECT_EQ(testing::read_bytes(path), "old");
}

}  // namespace
}  // namespace ondara
