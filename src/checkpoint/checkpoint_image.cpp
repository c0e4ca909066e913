/*
 * Copies the resumable part of a search between SearchState with its RandomSource and a
 * CheckpointImage. Capture normalises on the way: it bounds counts, zeroes text tails and gives
 * clock mode and empty slots fixed values. Apply trusts the counts it is given, so its image must
 * come from capture_checkpoint or a successful decode.
 */
#include "checkpoint/checkpoint_image.h"

#include <cstring>

namespace ondara {

namespace {

// Copies the fields a checkpoint keeps; the text is cut at the field's last
// byte and zero-filled after its terminator.
void copy_instruction(Instruction& to, const Instruction& from) {
  to.executed = from.executed;
  to.kind = from.kind;
  to.target = from.target;
  to.comparison = from.comparison;
  to.input = from.input;
  const size_t n = strnlen(from.expression, kExpressionChars - 1);
  std::memcpy(to.expression, from.expression, n);
  std::memset(to.expression + n, 0, kExpressionChars - n);
  to.jump_target = from.jump_target;
}

}  // namespace

uint32_t bounded_count(uint32_t count) {
  return count < kMaxInstructions ? count : kMaxInstructions;
}

void capture_checkpoint(const SearchState& state, const RandomSource& random, bool seeded,
                        uint32_t seed, CheckpointImage& image) {
  image.step = state.step;
  image.random_state = random.state();
  image.time_stamp = state.organism.time_stamp;
  image.seeded = seeded;
  image.seed = seeded ? seed : 0;
  image.has_settings = true;
  image.settings = state.params;
  image.count = bounded_count(state.organism.count);
  for (uint32_t j = 1; j <= image.count; ++j) {
    copy_instruction(image.instructions[j], state.organism.instructions[j]);
  }
  for (int k = 0; k < kPhaseCount; ++k) {
    const BestSlot& from = state.best.slots[k];
    CheckpointSlot& to = image.slots[k];
    // The slot's old instructions stay in the image when it is reused; count 0 keeps them from
    // being read or written to a file.
    if (from.phase == -1) {
      to.phase = -1;
      to.count = 0;
      to.error = kEmptySlotError;
      continue;
    }
    to.phase = from.phase;
    to.count = bounded_count(from.count);
    to.error = from.error;
    for (uint32_t j = 1; j <= to.count; ++j)
      copy_instruction(to.instructions[j], from.instructions[j]);
  }
}

// The image's settings, seeding mode and seed are not put back here; only the step, random state,
// organism and slots change.
void apply_checkpoint(const CheckpointImage& image, SearchState& state, RandomSource& random) {
  state.step = image.step;
  random.set_state(image.random_state);
  state.organism.time_stamp = image.time_stamp;
  state.organism.count = image.count;
  for (uint32_t j = 1; j <= image.count; ++j) {
    copy_instruction(state.organism.instructions[j], image.instructions[j]);
  }
  for (int k = 0; k < kPhaseCount; ++k) {
    const CheckpointSlot& from = image.slots[k];
    BestSlot& to = state.best.slots[k];
    // An empty slot needs no special case: its phase -1, error and count 0 are copied and the loop
    // below does nothing.
    to.phase = from.phase;
    to.error = from.error;
    to.count = from.count;
    for (uint32_t j = 1; j <= from.count; ++j)
      copy_instruction(to.instructions[j], from.instructions[j]);
  }
}

}  // namespace ondara
