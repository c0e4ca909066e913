// Runs the working organism for one input under its cycle limit.
#pragma once

#include "organism/organism.h"

namespace ondara {

constexpr float kFailureValue = 9999999.0f;

// Final Y of a normal end, or kFailureValue when the run fetched more than the
// cycle limit, divided by zero, or met a value at or beyond +-9999999 or NaN.
// Sets the executed flag of every instruction it fetches.
float run_organism(Organism& organism, float input);

}  // namespace ondara
