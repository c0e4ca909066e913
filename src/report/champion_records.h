// The end of a completed search: the nine champions' records appended to the
// results file.
#pragma once

#include "report/results_file.h"
#include "search/search_state.h"

namespace ondara {

// Loads champion k into the working organism with its own count (flags not
// copied), for k = 0 to 8 in turn, emits its listing and appends its record
// to the open results file. Returns false when a record could not be
// written; the records before it stay in the file.
bool write_champions(SearchState& state, ResultsFile& results);

}  // namespace ondara
