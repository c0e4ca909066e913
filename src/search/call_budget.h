// How many search steps to ask of one call of the search runner.
#pragma once

#include <cstdint>

namespace ondara {

// How many steps to ask of one call so that calls last about kCallSeconds,
// whatever a step costs: the loop around the calls (signals, bounds,
// progress, checkpoints) then runs every few milliseconds. The budget starts
// at 16, doubles after a call that was quick for its steps and halves after
// a slow one, between 1 and kMaxStepsPerCall.
class CallBudget {
 public:
  static constexpr double kCallSeconds = 0.004;
  static constexpr uint64_t kMaxStepsPerCall = 32768;

  // The budget for the next call, at most remaining (remaining >= 1).
  uint64_t steps(uint64_t remaining) const { return remaining < steps_ ? remaining : steps_; }

  // After a call that did `done` steps in `seconds`; a call of no step
  // teaches nothing.
  void took(double seconds, uint64_t done);

 private:
  uint64_t steps_ = 16;
};

}  // namespace ondara
