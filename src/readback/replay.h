// Replays champions read back from a results file or a log: scores them
// again against the configured environment, tabulates their outputs and
// traces single runs fetch by fetch.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "organism/interpreter.h"
#include "organism/organism.h"
#include "readback/listing_reader.h"
#include "search/target_table.h"

namespace ondara {

// Puts a champion's instructions into the working organism with the given
// cycle limit and compiles them; the executed flags start at 0.
void load_champion(const ReadChampion& champion, uint32_t cycle_limit, Organism& organism);

// The champion's error in its phase, summed as the search sums it.
float recomputed_error(Organism& organism, const TargetTable& table, int phase);

// Whether a recomputed error prints as the file recorded it: "%f" in a
// results file, "%.9g" in a log.
bool error_agrees(ChampionSource source, const std::string& recorded, float recomputed);

// For every phase present and every X of the range, in that order, one CSV
// line "phase,x,target,output,error": the target sin(y_k) * E(X), the
// champion's result and their absolute difference; the two doubles (target
// and error) in the fewest digits that read back to the same double, the
// float result as %.9g prints it; after the header line
// "phase,x,target,output,error". Each phase's errors, added in order into a
// float as scoring adds them, give its error bit for bit.
void write_output_table(std::FILE* out, const ReadChampions& champions, uint32_t cycle_limit,
                        const TargetTable& table, Organism& organism);

// Runs the organism (loaded and compiled) once for input and writes every
// fetch: the cycle, the instruction as listed, the value of its expression,
// whether a jump was taken, and W X Y Z after it; then how the run ended.
// Returns the result of the run, which is run_organism's.
float write_trace(std::FILE* out, Organism& organism, float input);

}  // namespace ondara
