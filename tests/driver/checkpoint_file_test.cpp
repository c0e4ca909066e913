/*
 * Checks that reading a checkpoint from a path that does not exist reports it as unreadable and
 * gives the cause.
 */
#include "driver/checkpoint_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

TEST(CheckpointFile, MissingFileIsUnreadable) {
  testing::ScopedTempDir dir;
  auto buffer = std::make_unique<uint8_t[]>(kCheckpointMaxBytes + 1);
  auto image = std::make_unique<CheckpointImage>();
  char reason[200] = "";
  EXPECT_EQ(read_checkpoint_file(dir.file("none").c_str(), 0, buffer.get(), *image, reason,
                                 sizeof reason),
            CheckpointStatus::unreadable);
  // A search with rfind from position 0 can match only at the start, so this tests the prefix and
  // leaves open what follows the parenthesis.
  EXPECT_EQ(std::string(reason).rfind("no se puede abrir: no existe (", 0), 0u) << reason;
}

}  // namespace
}  // namespace ondara
