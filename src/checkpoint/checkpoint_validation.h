// What a decoded checkpoint may hold: only what the search can have made.
#pragma once

#include <cstddef>

#include "checkpoint/checkpoint_image.h"
#include "organism/instruction.h"

namespace ondara {

// The first fault of a decoded instruction (a flag other than 0 or 1, an
// unknown code, a text without terminator or a jump target outside the
// records) as a message id (shown through translate()), or nullptr when it
// is one the search can have made.
const char* instruction_fault(const Instruction& in);

// Room for the description of the first impossible field.
constexpr size_t kCheckpointFaultChars = 200;

// Whether a decoded image, every field of which has its size and codes, is
// one that a search can have made: a clock-mode run stores seed 0; the
// working organism has 1 to 66 instructions from the start on; every
// champion has 1 to 66 instructions and an error from 0 to below 9999999
// (a replacement needs an error below that of the champion and below
// 9999999); no champion exists before the first step; every expression text
// kept belongs to the expression language. On the first impossible field
// writes "the field (its value) and the rule", in the run's language, into
// text (capacity size) and returns false.
bool image_is_possible(const CheckpointImage& image, char* text, size_t size);

}  // namespace ondara
