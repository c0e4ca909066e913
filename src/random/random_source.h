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

  static constexpr uint32_t kMultiplier = 214013u;
  static constexpr uint32_t kIncrement = 2531011u;

  // Next value, 0 to 32767: state = state * 214013 + 2531011 (mod 2^32),
  // value = bits 16 to 30 of the new state.
  int next() {
    state_ = state_ * kMultiplier + kIncrement;
    ++draws_;
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
  }

  // A draw from 0 to n - 1 as the remainder next() % n; n must be positive.
  int below(int n) { return next() % n; }

  // A random percentage, 1 to 100.
  int percentage() { return next() % 100 + 1; }

  uint32_t state() const { return state_; }
  void set_state(uint32_t state) { state_ = state; }

  // Values drawn since construction, modulo 2^32: the difference of two
  // readings is how many draws lie between them. Seeding and setting the
  // state leave it alone; it takes no part in the stream.
  uint32_t draws() const { return draws_; }

 private:
  uint32_t state_ = 1;  // the state before any seeding
  uint32_t draws_ = 0;
};

// The map state -> state * multiplier + increment (mod 2^32) that n draws
// apply, so that a stream can be entered n draws ahead without drawing.
struct StreamJump {
  uint32_t multiplier = 1;
  uint32_t increment = 0;

  uint32_t apply(uint32_t state) const { return state * multiplier + increment; }
};

// The jump of n draws, by squaring the one-draw map (n = 0 is the identity).
inline StreamJump stream_jump(uint32_t n) {
  StreamJump jump;
  StreamJump power{RandomSource::kMultiplier, RandomSource::kIncrement};
  for (; n != 0; n >>= 1) {
    if (n & 1u) {
      jump.increment = jump.increment * power.multiplier + power.increment;
      jump.multiplier *= power.multiplier;
    }
    power.increment = power.increment * power.multiplier + power.increment;
    power.multiplier *= power.multiplier;
  }
  return jump;
}

}  // namespace ondara
