// Where the seeds of a run come from: the calendar clock (the normal mode) or
// a fixed arithmetic sequence (the seeded mode, --seed N).
#pragma once

#include <cstdint>

#include "random/clock.h"

namespace ondara {

class SeedSource {
 public:
  virtual ~SeedSource() = default;
  // The value stamped into the organism at start-up.
  virtual uint32_t stamp() = 0;
  // The next seed, given the stamp of the previous seeding.
  virtual uint32_t next_seed(uint32_t previous_stamp) = 0;
  virtual bool seeded() const = 0;
  // The least time spent so far waiting in next_seed, in seconds.
  virtual double seconds_waited() const { return 0.0; }
};

// Seeds from the calendar second: stamp reads the clock; next_seed waits,
// pausing between readings, until the clock shows another second. So a run
// seeded by the clock replaces at most one champion a second; the waits
// are timed so that --progress can tell when that wait slows the run.
class ClockSeedSource final : public SeedSource {
 public:
  explicit ClockSeedSource(Clock& clock) : clock_(clock) {}
  uint32_t stamp() override;
  uint32_t next_seed(uint32_t previous_stamp) override;
  bool seeded() const override { return false; }
  double seconds_waited() const override { return waited_; }

 private:
  Clock& clock_;
  double waited_ = 0.0;
};

// Seeds N, N + stride, N + 2 stride, ... (mod 2^32) without reading a clock.
class SequenceSeedSource final : public SeedSource {
 public:
  static constexpr uint32_t kStride = 2654435769u;
  explicit SequenceSeedSource(uint32_t first_seed) : first_(first_seed) {}
  uint32_t stamp() override { return first_ - kStride; }
  uint32_t next_seed(uint32_t previous_stamp) override { return previous_stamp + kStride; }
  bool seeded() const override { return true; }

 private:
  uint32_t first_;
};

}  // namespace ondara
