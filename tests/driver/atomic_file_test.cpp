/*
 * Exercises AtomicFile on real folders: replace() must exchange a file's whole content, and on
 * failure return false with a reason and leave what was there. The tests work in temporary folders
 * of their own and count the entries afterwards, because a temporary file left behind would show
 * up as a second entry.
 */
#include "driver/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesNoTemporary) {
  testing::ScopedTempDir dir;
  const std::string path = dir.file("cp");
  // Longer than the three new bytes, so any old content left after them would show.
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
  // 255 bytes is the usual limit of a name on Linux. From 251 on, the five characters of ".tmp-"
  // alone would pass it: 251 + 5 = 256.
  for (const size_t length : {size_t{244}, size_t{245}, size_t{251}, size_t{252}, size_t{255}}) {
    SCOPED_TRACE(length);
    testing::ScopedTempDir dir;
    const std::string path = dir.file(std::string(length, 'n'));
    const uint8_t bytes[] = {7, 8};
    char reason[600] = "";
    AtomicFile file(path);
    ASSERT_TRUE(file.replace(bytes, sizeof bytes, reason, sizeof reason)) << reason;
    // The second, shorter write finds the file already there and must leave no tail of it: {7, 8}
    // becomes {7}.
    ASSERT_TRUE(file.replace(bytes, 1, reason, sizeof reason)) << reason;
    EXPECT_EQ(testing::read_bytes(path), std::string("\x07", 1));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
  }
}

TEST(AtomicFile, FailureLeavesTheOldContent) {
  testing::ScopedTempDir dir;
  const std::string path = dir.file("cp");
  // A folder of that name, not empty, cannot be replaced by a file.
  std::filesystem::create_directory(path);
  testing::write_bytes(path + "/old", "old");
  const uint8_t bytes[] = {1, 2, 3};
  char reason[300] = "";
  EXPECT_FALSE(AtomicFile(path).replace(bytes, sizeof bytes, reason, sizeof reason));
  // The message names the temporary file, so the failure comes at the rename, after that file was
  // made; the count below shows that it was removed again.
  EXPECT_NE(std::string(reason).find("no se puede renombrar '" + path + ".tmp-"), std::string::npos)
      << reason;
  EXPECT_EQ(testing::read_bytes(path + "/old"), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);

  // A missing folder.
  EXPECT_FALSE(AtomicFile(dir.file("no/such/cp")).replace(bytes, 3, reason, sizeof reason));
}

}  // namespace
}  // namespace ondara
