// A clock-mode run resumed in the same process: the seeds after the resume
// come from the clock, not from a sequence.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "checkpoint/checkpoint.h"
#include "driver/program.h"
#include "support/scoped_temp_dir.h"

namespace ondara {
namespace {

// A calendar that moves one second at every reading, so that no reseed waits.
class TickingCalendar final : public Clock {
 public:
  explicit TickingCalendar(uint32_t start) : now_(start) {}
  uint32_t now_seconds() override {
    ++readings;
    return now_++;
  }
  void pause() override {}
  int readings = 0;

 private:
  uint32_t now_;
};

TEST(ClockModeResume, ReseedsFromTheClockAfterResuming) {
  testing::ScopedTempDir dir;
  testing::ScopedChdir in(dir.path());
  std::filesystem::copy_file(
      std::filesystem::path(ONDARA16_SOURCE_DIR) / "examples" / "Ondara16.ini", "Ondara16.ini");
  std::FILE* null = std::fopen("/dev/null", "w");
  ASSERT_NE(null, nullptr);

  TickingCalendar first_clock(1000);
  ClockSeedSource first_seeds(first_clock);
  Options first;
  first.has_max_steps = true;
  first.max_steps = 2000;
  first.checkpoint_path = "cp";
  RandomSource first_random;
  auto first_state = std::make_unique<SearchState>();
  ASSERT_EQ(run_search(first, *first_state, first_seeds, first_random, null, null), kExitStopped);
  ASSERT_LT(first_state->organism.time_stamp, 5000u);

  TickingCalendar later_clock(5000);
  ClockSeedSource later_seeds(later_clock);
  Options resume;
  resume.resume_path = "cp";
  resume.has_max_steps = true;
  resume.max_steps = 30000;
  resume.checkpoint_path = "cp2";
  RandomSource later_random;
  auto later_state = std::make_unique<SearchState>();
  ASSERT_EQ(run_search(resume, *later_state, later_seeds, later_random, null, null), kExitStopped);
  std::fclose(null);

  // The run took up the first one's champions and went on from its step.
  EXPECT_EQ(later_state->step, 30000u);
  EXPECT_NE(later_state->best.slots[0].phase, -1);
  // Its reseeds read the later clock: the last seed is one of its seconds.
  EXPECT_GT(later_clock.readings, 1);  // the stamp at start-up, then reseeds
  EXPECT_GE(later_state->organism.time_stamp, 5000u);

  auto buffer = std::make_unique<uint8_t[]>(kCheckpointMaxBytes + 1);
  auto image = std::make_unique<CheckpointImage>();
  char reason[200] = "";
  ASSERT_EQ(read_checkpoint_file("cp2", configuration_fingerprint(later_state->params),
                                 buffer.get(), *image, reason, sizeof reason),
            CheckpointStatus::ok)
      << reason;
  EXPECT_FALSE(image->seeded);
  EXPECT_EQ(image->step, 30000u);
  EXPECT_EQ(image->time_stamp, later_state->organism.time_stamp);
}

}  // namespace
}  // namespace ondara
