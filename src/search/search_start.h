// The start-up of a search, in its fixed order: stamp the organism, derive
// what the search needs from the configuration, then seed the random source
// and generate the first organism. The program, the tests, the benchmarks
// and the fuzz targets all start a search through these functions, so the
// order of the draws is written once.
#pragma once

#include "random/random_source.h"
#include "random/seed_source.h"
#include "search/search_state.h"

namespace ondara {

// Everything the search derives from state.params, which must have passed
// the configuration check: the generation parameters, the target table (which
// normalises sAmbiente in place), the possibility table and the cycle limit;
// the best table is emptied. Draws nothing; a resumed run needs all of it too.
void prepare_search(SearchState& state);

// Seeds the random source with the first seed after the organism's stamp,
// then generates 65 random instructions and keeps instruction 1 alone, made an
// assignment Y = f(X) that stops. prepare_search must have run.
void generate_first_organism(SearchState& state, SeedSource& seeds, RandomSource& random);

// The whole start-up of a new search on state.params: the stamp,
// prepare_search and generate_first_organism. (The program stamps at its very
// start, before it reads the configuration, and may resume a checkpoint
// instead of generating; the draws are the same.)
void start_search(SearchState& state, SeedSource& seeds, RandomSource& random);

}  // namespace ondara
