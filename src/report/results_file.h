// The results file: a header of the settings, then one record per phase.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "config/parameter_set.h"

namespace ondara {

// Deletes the file named by sArchResult and writes the 14-piece header.
// Returns false when the file could not be created or written, or when the
// name exists and is no regular file or link (it is then left alone).
bool write_results_header(const ParameterSet& params);

// Writes the 14 header pieces to file; false when a write failed.
bool print_results_header(std::FILE* file, const ParameterSet& params);

// Whether the results file holds exactly the header that
// write_results_header would write for params, and nothing else.
bool results_file_holds_header(const ParameterSet& params);

// Appends "PosY: k*PI/8, Error: [e]" and the listing of phase k.
// Returns false when the file could not be opened or written.
bool append_phase_record(const ParameterSet& params, int32_t phase, const char* source,
                         float error);

// Why a write of the results file called name failed, in Spanish for a
// message: what the name is, or the meaning of error_number, the errno that
// the failing call left.
std::string results_failure_reason(const char* name, int error_number);

}  // namespace ondara
