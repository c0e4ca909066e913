// Calendar time in whole seconds, behind an interface so that tests and the
// seeded mode can drive it.
#pragma once

#include <cstdint>

namespace ondara {

class Clock {
 public:
  virtual ~Clock() = default;
  // Current calendar time in whole seconds, truncated to 32 bits.
  virtual uint32_t now_seconds() = 0;
  // Pause between two readings of a busy wait.
  virtual void pause() = 0;
  // A reading in seconds of a clock that never goes back, from an arbitrary
  // origin, to time the waits (0 for a clock that does not tell).
  virtual double steady_seconds() { return 0.0; }
};

// The system's calendar clock; pause sleeps about a millisecond.
class SystemClock final : public Clock {
 public:
  uint32_t now_seconds() override;
  void pause() override;
  double steady_seconds() override;
};

}  // namespace ondara
