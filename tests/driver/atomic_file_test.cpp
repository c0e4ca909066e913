#include "driver/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesNoTemporary) {
  testing::ScopedTempDir dir;
  const std::string path = dir.file("cp");
  testing::write_bytes(path, std::string(5000, 'o'));
  const AtomicFile file(path);
  const uint8_t bytes[] = {1, 2, 3};
  char reason[300] = "";
  ASSERT_TRUE(file.replace(bytes, sizeof bytes, reason, sizeof reason)) << reason;
  EXPECT_EQ(testing::read_bytes(path), std::string("\x01\x02\x03", 3));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(AtomicFile, FailureLeavesTheOldContent) {
  testing::ScopedTempDir dir;
  const std::string path = dir.file("cp");
  testing::write_bytes(path, "old");
  // A folder where the temporary file must go cannot be opened for writing.
  std::filesystem::create_directory(path + ".tmp");
  const uint8_t bytes[] = {1, 2, 3};
  char reason[300] = "";
  EXPECT_FALSE(AtomicFile(path).replace(bytes, sizeof bytes, reason, sizeof reason));
  EXPECT_NE(std::string(reason).find("cp.tmp"), std::string::npos) << reason;
  EXPECT_EQ(testing::read_bytes(path), "old");

  // A missing folder.
  EXPECT_FALSE(AtomicFile(dir.file("no/such/cp")).replace(bytes, 3, reason, sizeof reason));
}

}  // namespace
}  // namespace ondara
