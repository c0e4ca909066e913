// Executed flags as bits, as the threads of the batched search hand them to
// the main thread with each candidate's score.
#pragma once

#include <cstdint>

#include "organism/organism.h"

namespace ondara {

// Executed flags of instructions 1 to 66 as bits 1 to 66 of two words.
struct FlagMask {
  uint64_t word[2] = {0, 0};

  void set(uint32_t j) { word[j >> 6] |= uint64_t{1} << (j & 63); }
  bool has(uint32_t j) const { return (word[j >> 6] >> (j & 63)) & 1; }
  void add(const FlagMask& other) {
    word[0] |= other.word[0];
    word[1] |= other.word[1];
  }
  // Whether bits 1 to count (at most 66) are all set.
  bool covers_up_to(uint32_t count) const;
};

// The flags of the program's runs, instructions 1 to count (count at most 66).
FlagMask flags_of(const uint8_t* flags, uint32_t count);

// The executed flags of organism's instructions 1 to count (at most 66).
FlagMask flags_of_organism(const Organism& organism, uint32_t count);

}  // namespace ondara
