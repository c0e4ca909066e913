#include "report/champion_records.h"

#include "report/c_source_emitter.h"
#include "report/results_file.h"

namespace ondara {

bool write_champions(SearchState& state, ResultsFile& results) {
  char listing[kSourceBufferChars];
  Organism& organism = state.organism;
  for (int k = 0; k < kPhaseCount; ++k) {
    const BestSlot& slot = state.best.slots[k];
    // The flags are not copied: the listing does not show them.
    for (uint32_t j = 1; j <= slot.count; ++j)
      copy_fields(organism.instructions[j], slot.instructions[j]);
    organism.count = slot.count;
    emit_c_source(organism, listing);
    if (!append_phase_record(results, k, listing, slot.error)) return false;
  }
  return true;
}

}  // namespace ondara
