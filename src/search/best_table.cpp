#include "search/best_table.h"

#include "search/target_table.h"

namespace ondara {

// Phase -1 and error 100000000 in every slot; nothing else is read while a
// slot is empty.
void clear_best_table(BestTable& table) {
  for (BestSlot& slot : table.slots) {
    slot.phase = -1;
    slot.error = kEmptySlotError;
  }
}

// Fails at the first of slots 0 to 8 that is empty or above max_error; an
// error equal to max_error passes.
bool search_complete(const BestTable& table, float max_error) {
  for (int k = 0; k < kPhaseCount; ++k) {
    const BestSlot& slot = table.slots[k];
    if (slot.phase == -1 || slot.error > max_error) return false;
  }
  return true;
}

}  // namespace ondara
