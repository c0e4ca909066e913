// One champion per phase: the best organism found so far for it.
#pragma once

#include <cstdint>

#include "organism/instruction.h"
#include "organism/organism.h"

namespace ondara {

constexpr int kBestSlots = 30;
constexpr float kEmptySlotError = 100000000.0f;

struct BestSlot {
  int32_t phase = -1;
  Instruction instructions[kInstructionSlots];
  uint32_t count = 0;
  float error = kEmptySlotError;
};

struct BestTable {
  BestSlot slots[kBestSlots];
};

// Marks every slot empty: phase -1 and error 100000000.
void clear_best_table(BestTable& table);

// True when slots 0 to 8 all hold champions with error at most max_error.
bool search_complete(const BestTable& table, float max_error);

}  // namespace ondara
