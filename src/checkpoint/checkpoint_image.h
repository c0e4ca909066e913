// The decoded content of a checkpoint, and its capture from and return into
// a running search.
#pragma once

#include <cstdint>

#include "config/parameter_set.h"
#include "organism/instruction.h"
#include "organism/organism.h"
#include "random/random_source.h"
#include "search/search_state.h"
#include "search/target_table.h"

namespace ondara {

struct CheckpointSlot {
  int32_t phase = -1;
  uint32_t count = 0;
  float error = 100000000.0f;
  Instruction instructions[kInstructionSlots];
};

// The decoded content of a checkpoint: a plain record, large (about 40 KB),
// created once by its user.
struct CheckpointImage {
  uint64_t step = 0;
  uint32_t random_state = 1;
  uint32_t time_stamp = 0;
  bool seeded = false;
  uint32_t seed = 0;  // 0 in clock mode
  uint32_t count = 0;
  Instruction instructions[kInstructionSlots];
  CheckpointSlot slots[kPhaseCount];
  // The configuration of the checkpointed run (format version 2 keeps it, so
  // that a refusal for another configuration can name the keys that differ;
  // a version 1 file leaves has_settings false).
  bool has_settings = false;
  ParameterSet settings;
};

// Copies what a checkpoint keeps out of the running search, its
// configuration included. An empty slot
// is kept as phase -1, count 0 and the empty error; counts above 66 are
// taken as 66 (they never occur).
void capture_checkpoint(const SearchState& state, const RandomSource& random, bool seeded,
                        uint32_t seed, CheckpointImage& image);

// Puts a checkpoint back into a search that prepare_search set up from the
// same configuration (targets, generation parameters, possibility table and
// cycle limit in place, best table empty): the step,
// the random state, the stamp, the working organism's count and instructions
// 1 to count, and slots 0 to 8.
void apply_checkpoint(const CheckpointImage& image, SearchState& state, RandomSource& random);

// A count as a checkpoint keeps it: counts above 66 are taken as 66 (they
// never occur).
uint32_t bounded_count(uint32_t count);

}  // namespace ondara
