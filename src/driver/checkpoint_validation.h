// What a decoded checkpoint may hold: only what the search can have made.
#pragma once

#include "organism/instruction.h"

namespace ondara {

// The first fault of a decoded instruction (a flag other than 0 or 1, an
// unknown code, a text without terminator or a jump target outside the
// records) as a message id (shown through translate()), or nullptr when it
// is one the search can have made.
const char* instruction_fault(const Instruction& in);

}  // namespace ondara
