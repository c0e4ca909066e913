// Waiting for another thread's store: a pause, and a short spin before a
// thread without work goes to sleep.
#pragma once

#include <chrono>
#include <thread>

namespace ondara {

// A pause for a thread that waits for another's store.
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// How long a thread without work spins before it sleeps: long enough to
// ride out short gaps, short enough that an idle thread costs next to no
// processor time.
constexpr std::chrono::microseconds kSpinBeforeSleep{50};
// Pauses between two readings of the clock while spinning.
constexpr int kPausesPerLook = 32;

// Spins a while; true once kSpinBeforeSleep has passed since spinning began
// (began is set at the first call after a reset to the zero time).
inline bool spun_long_enough(std::chrono::steady_clock::time_point& began) {
  for (int i = 0; i < kPausesPerLook; ++i) cpu_relax();
  const auto now = std::chrono::steady_clock::now();
  if (began == std::chrono::steady_clock::time_point{}) began = now;
  return now - began >= kSpinBeforeSleep;
}

}  // namespace ondara
