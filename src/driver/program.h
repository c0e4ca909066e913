// The program: options, start-up in its fixed order, the search loop and the
// exit code.
#pragma once

#include <cstdio>

#include "config/config_reader.h"
#include "config/parameter_set.h"
#include "driver/options.h"
#include "driver/random_source.h"
#include "driver/seed_source.h"
#include "search/search_state.h"

namespace ondara {

// Exit codes.
constexpr int kExitHelp = 0;               // --help, --version
constexpr int kExitFinished = 1;           // search complete, or configuration not openable
constexpr int kExitUsage = 2;              // bad command line
constexpr int kExitStopped = 3;            // --max-steps or --max-seconds reached
constexpr int kExitWriteFailed = 4;        // the champions could not be written
constexpr int kExitCheckpointRefused = 5;  // --resume: the checkpoint cannot be used
constexpr int kExitCheckpointLost = 6;     // stopped by a bound, final checkpoint not written
constexpr int kExitInterrupted = 130;      // SIGINT: 128 + 2
constexpr int kExitTerminated = 143;       // SIGTERM: 128 + 15

// Checks a configuration just read from the file config. On any problem
// prints every message on err, each after the file's name, then a closing
// line, and returns false.
bool refuse_bad_configuration(const char* config, const ParameterSet& params,
                              const ConfigReadReport& report, std::FILE* err);

// Prints the six banner lines.
void print_banner(std::FILE* out);

// Start-up steps 8 to 11: builds the possibility table, sets the cycle
// limit and generates the first organism, one assignment Y = f(X).
void prepare_organism(SearchState& state, RandomSource& random);

// Start-up and search with the given seed source, console streams and state
// storage (large; created once by the caller). Returns the exit code.
int run_search(const Options& options, SearchState& state, SeedSource& seeds, RandomSource& random,
               std::FILE* out, std::FILE* err);

// Parses the command line and runs; the entry point.
int run_program(int argc, char** argv);

}  // namespace ondara
