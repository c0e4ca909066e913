#include "checkpoint/checkpoint_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "config/configuration_fingerprint.h"
#include "support/example_configuration.h"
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
  EXPECT_EQ(std::string(reason).rfind("no se puede abrir: no existe (", 0), 0u) << reason;
}

// Neither a pipe without writer nor a folder is waited on or read.
TEST(CheckpointFile, PipesAndFoldersAreNotRead) {
  testing::ScopedTempDir dir;
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0644), 0);
  std::filesystem::create_directory(dir.file("folder"));
  auto buffer = std::make_unique<uint8_t[]>(kCheckpointMaxBytes + 1);
  auto image = std::make_unique<CheckpointImage>();
  for (const char* name : {"pipe", "folder"}) {
    char reason[200] = "";
    EXPECT_EQ(read_checkpoint_file(dir.file(name).c_str(), 0, buffer.get(), *image, reason,
                                   sizeof reason),
              CheckpointStatus::unreadable);
    EXPECT_NE(std::string(reason).find("no es un archivo normal (un"), std::string::npos) << reason;
  }
}

// The seeds of the checkpoint fuzz target are checkpoints that the program
// wrote for the example configuration, seeded and clock-seeded, from the
// start of a search to a late step, in format versions 1 (v1-*, written
// before version 2) and 2: every one is accepted as it is.
TEST(CheckpointFile, EveryCheckpointTheProgramWroteIsAccepted) {
  const std::filesystem::path corpus =
      std::filesystem::path(ONDARA16_SOURCE_DIR) / "fuzz" / "corpus" / "checkpoint";
  ParameterSet params = testing::example_parameters();
  const uint64_t fingerprint = configuration_fingerprint(params);
  auto buffer = std::make_unique<uint8_t[]>(kCheckpointMaxBytes + 1);
  auto image = std::make_unique<CheckpointImage>();
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    char reason[300] = "";
    EXPECT_EQ(read_checkpoint_file(entry.path().c_str(), fingerprint, buffer.get(), *image, reason,
                                   sizeof reason),
              CheckpointStatus::ok)
        << entry.path() << ": " << reason;
    ++files;
  }
  EXPECT_GE(files, 13);
}

}  // namespace
}  // namespace ondara
