#include "random/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace ondara {

// Calendar seconds since the epoch, truncated to the 32 bits of a time stamp.
uint32_t SystemClock::now_seconds() {
  return static_cast<uint32_t>(std::time(nullptr));
}

// The system's steady clock.
double SystemClock::steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// About a millisecond, so that waiting for the next second costs no CPU.
void SystemClock::pause() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace ondara
