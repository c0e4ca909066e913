// The project's reference random source: a linear congruential generator
// whose stream is the same on every platform, so that a seed fixes a run.
#pragma once

#include <cstdint>

namespace ondara {

class RandomSource {
 public:
  static constexpr int kMax = 32767;

  // Seeds the source; the next draw continues from this state.
  void seed(uint32_t value) { state_ = value; }

  // Next value, 0 to 32767: state = state * 214013 + 2531011 (mod 2^32),
  // value = bits 16 to 30 of the new state.
  int next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
  }

  // A draw from 0 to n - 1 as the remainder next() % n; n must be positive.
  int below(int n) { return next() % n; }

  // A random percentage, 1 to 100.
  int percentage() { return next() % 100 + 1; }

  uint32_t state() const { return state_; }
  void set_state(uint32_t state) { state_ = state; }

 private:
  uint32_t state_ = 1;  // the state before any seeding
};

}  // namespace ondara
