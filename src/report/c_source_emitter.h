// Prints an organism as a C-like listing of a function fSerVivo.
#pragma once

#include "organism/organism.h"

namespace ondara {

constexpr int kSourceBufferChars = 5000;

// Writes the listing of instructions 1 to count into buffer (5000 characters).
void emit_c_source(const Organism& organism, char* buffer);

}  // namespace ondara
