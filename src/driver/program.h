// The program: options, start-up in its fixed order, the search loop and the
// exit code.
#pragma once

#include <cstdio>

#include "driver/exit_codes.h"
#include "driver/options.h"
#include "random/random_source.h"
#include "random/seed_source.h"
#include "search/search_state.h"

namespace ondara {

// Prints the six banner lines.
void print_banner(std::FILE* out);

// Start-up and search with the given seed source, console streams and state
// storage (large; created once by the caller). Returns the exit code.
int run_search(const Options& options, SearchState& state, SeedSource& seeds, RandomSource& random,
               std::FILE* out, std::FILE* err);

// Parses the command line and runs; the entry point.
int run_program(int argc, char** argv);

}  // namespace ondara
