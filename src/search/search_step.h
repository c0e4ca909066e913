// One iteration of the random walk: draw a slot, derive a candidate from its
// champion, score it, and file it under its best phase if it beats that
// phase's champion.
#pragma once

#include <cstdint>

#include "random/random_source.h"
#include "random/seed_source.h"
#include "search/search_state.h"

namespace ondara {

constexpr int kSlotDraw = 16;  // slots 0 to 15 are drawn; only 0 to 8 fill

enum class Variation : uint8_t { fresh, expression, body, regenerate, mutate };

// The name of a variation in the log.
const char* variation_name(Variation variation);

struct StepOutcome {
  int slot = 0;
  Variation variation = Variation::fresh;
  bool replaced = false;
  int32_t phase = -1;  // the candidate's best phase
  float error = 0.0f;  // the candidate's best error
  bool complete = false;
  // Scoring stopped early because the candidate could replace no champion;
  // phase and error are then not known (phase -1).
  bool cut_short = false;
};

// Derives the candidate of one step in the working organism: the slot draw,
// the variation draw and the draws of the path taken. Returns the slot and
// variation.
StepOutcome derive_candidate(SearchState& state, RandomSource& random);

// Copies the working organism into slot phase as its champion with error.
void replace_champion(SearchState& state, int32_t phase, float error);

// One whole step; after a replacement it reseeds and runs the completion
// test. state.step counts the step.
StepOutcome search_step(SearchState& state, RandomSource& random, SeedSource& seeds);

}  // namespace ondara
