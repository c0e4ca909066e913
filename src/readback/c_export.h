// Writes champions as one C11 translation unit: fSerVivoK(X) for each phase
// K present computes, bit for bit, what the interpreter returns for the same
// organism and input under the given cycle limit.
#pragma once

#include <cstdint>
#include <string>

#include "organism/instruction.h"
#include "readback/listing_reader.h"

namespace ondara {

// The C function `float name(float X)` of instructions 1 to count (each a
// well-formed expression, as read_listing accepts), preceded by comment,
// which is set in a C comment line by line.
std::string c_function(const char* name, const Instruction* instructions, uint32_t count,
                       uint32_t cycle_limit, const std::string& comment);

// The whole translation unit for the champions: an opening comment that
// names the source and the flags it needs, the prototypes, then one
// function per phase present with its phase, recorded error and listing
// above it.
std::string c_translation_unit(const ReadChampions& champions, uint32_t cycle_limit,
                               const std::string& source_name);

// The header for that translation unit, named header_name: a comment naming
// the source, an include guard made of the name, ONDARA16_FAILED and the
// prototypes of the functions the unit defines, declared extern "C" for
// C++ callers.
std::string c_header(const ReadChampions& champions, const std::string& source_name,
                     const std::string& header_name);

// A C float constant that reads back to exactly value (finite): the
// shortest %g form that does, with ".0" where it would read as an integer,
// and the suffix "f".
std::string c_float_literal(float value);

}  // namespace ondara
