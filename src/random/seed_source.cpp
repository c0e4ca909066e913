#include "random/seed_source.h"

namespace ondara {

// The current calendar second.
uint32_t ClockSeedSource::stamp() {
  return clock_.now_seconds();
}

// The first calendar second that differs from previous_stamp; pauses between
// readings instead of spinning, and adds the time a wait took to waited_.
uint32_t ClockSeedSource::next_seed(uint32_t previous_stamp) {
  uint32_t now = clock_.now_seconds();
  if (now != previous_stamp) return now;
  const double began = clock_.steady_seconds();
  while (now == previous_stamp) {
    clock_.pause();
    now = clock_.now_seconds();
  }
  waited_ += clock_.steady_seconds() - began;
  return now;
}

}  // namespace ondara
