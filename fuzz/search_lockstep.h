// What the fuzz targets that search share: a few search steps run three
// ways in lockstep (the search runner on one thread and on three, and the
// reference step), trapping at the first difference in anything later steps
// or the output can read.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "random/random_source.h"
#include "random/seed_source.h"
#include "report/c_source_emitter.h"
#include "search/reference_step.h"
#include "search/search_runner.h"
#include "search/search_state.h"

namespace ondara::fuzzing {

// Steps searched per input.
inline constexpr uint64_t kSearchSteps = 40;
// Bounds the time one input may take, not what it may reach: the cycle
// limit only decides how long a looping organism runs before it fails.
inline constexpr int32_t kMaxCycles = 500;

// Whether two instructions agree in every field and the flag.
inline bool same_instruction(const ondara::Instruction& a, const ondara::Instruction& b) {
  return a.executed == b.executed && a.kind == b.kind && a.target == b.target &&
         a.comparison == b.comparison && a.input == b.input && a.jump_target == b.jump_target &&
         std::strcmp(a.expression, b.expression) == 0;
}

// Traps unless the two states agree in everything later steps or the output
// can read: steps, random state, time stamp, every slot (errors as bits)
// and the working organism's instructions 1 to count.
inline void expect_same_state(const ondara::SearchState& a, const ondara::RandomSource& ra,
                              const ondara::SearchState& b, const ondara::RandomSource& rb) {
  using namespace ondara;
  if (a.step != b.step || ra.state() != rb.state() ||
      a.organism.time_stamp != b.organism.time_stamp || a.organism.count != b.organism.count) {
    __builtin_trap();
  }
  for (int k = 0; k < kBestSlots; ++k) {
    const BestSlot& x = a.best.slots[k];
    const BestSlot& y = b.best.slots[k];
    if (x.phase != y.phase ||
        std::bit_cast<uint32_t>(x.error) != std::bit_cast<uint32_t>(y.error)) {
      __builtin_trap();
    }
    if (x.phase == -1) continue;
    if (x.count != y.count) __builtin_trap();
    for (uint32_t j = 1; j <= x.count; ++j) {
      if (!same_instruction(x.instructions[j], y.instructions[j])) __builtin_trap();
    }
  }
  for (uint32_t j = 1; j <= a.organism.count && j <= kMaxInstructions; ++j) {
    if (!same_instruction(a.organism.instructions[j], b.organism.instructions[j])) __builtin_trap();
  }
}

// Runs up to kSearchSteps steps from the given state three ways: the
// search runner on one thread and on three, in calls of 1, 2, 3, ... steps,
// and the reference step after each call as many times; every new
// champion's listing is emitted, as the log does.
inline void search_in_lockstep(ondara::SearchState& state, ondara::RandomSource& random,
                               ondara::SequenceSeedSource& seeds) {
  using namespace ondara;
  static SearchRunner one_thread(1);
  static SearchRunner three_threads(3);
  static char listing[kSourceBufferChars];
  auto fast = std::make_unique<SearchState>(state);
  auto batched = std::make_unique<SearchState>(state);
  RandomSource fast_random = random;
  RandomSource batched_random = random;
  SequenceSeedSource fast_seeds = seeds;
  SequenceSeedSource batched_seeds = seeds;
  uint64_t done = 0;
  for (uint64_t budget = 1; done < kSearchSteps; ++budget) {
    const uint64_t asked = budget < kSearchSteps - done ? budget : kSearchSteps - done;
    const StepBatch one = one_thread.run(*fast, fast_random, fast_seeds, asked);
    const StepBatch three = three_threads.run(*batched, batched_random, batched_seeds, asked);
    if (one.steps != three.steps || one.steps < 1 || one.steps > asked) __builtin_trap();
    done += one.steps;
    StepOutcome outcome;
    for (uint64_t i = 0; i < one.steps; ++i) {
      outcome = reference_step(state, random, seeds);
      if (outcome.replaced != (i + 1 == one.steps && one.last.replaced)) __builtin_trap();
    }
    if (outcome.replaced != three.last.replaced || outcome.complete != one.last.complete ||
        outcome.complete != three.last.complete) {
      __builtin_trap();
    }
    expect_same_state(state, random, *fast, fast_random);
    expect_same_state(state, random, *batched, batched_random);
    if (outcome.replaced) emit_c_source(state.organism, listing);
    if (outcome.complete) break;
  }
}

}  // namespace ondara::fuzzing
