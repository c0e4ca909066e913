// The program: options, start-up in its fixed order, the search loop and the
// exit code.
#pragma once

#include <cstdio>

#include "config/config_reader.h"
#include "config/parameter_set.h"
#include "driver/exit_codes.h"
#include "driver/options.h"
#include "random/random_source.h"
#include "random/seed_source.h"
#include "search/search_state.h"

namespace ondara {

// Checks a configuration just read from the file config. On any problem
// prints every message on err, each after the file's name, then a closing
// line, and returns false.
bool refuse_bad_configuration(const char* config, const ParameterSet& params,
                              const ConfigReadReport& report, std::FILE* err);

// Prints the six banner lines.
void print_banner(std::FILE* out);

// Start-up and search with the given seed source, console streams and state
// storage (large; created once by the caller). Returns the exit code.
int run_search(const Options& options, SearchState& state, SeedSource& seeds, RandomSource& random,
               std::FILE* out, std::FILE* err);

// Parses the command line and runs; the entry point.
int run_program(int argc, char** argv);

}  // namespace ondara
