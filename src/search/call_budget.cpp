#include "search/call_budget.h"

namespace ondara {

// What a call of the whole budget would have taken, from the time per step
// of this one (a call cut short by a replacement counts at its rate); within
// a factor 2 of the target the budget stays.
void CallBudget::took(double seconds, uint64_t done) {
  if (done == 0) return;
  const double full = seconds / static_cast<double>(done) * static_cast<double>(steps_);
  if (full < kCallSeconds / 2 && steps_ < kMaxStepsPerCall) {
    steps_ *= 2;
  } else if (full > kCallSeconds * 2 && steps_ > 1) {
    steps_ /= 2;
  }
}

}  // namespace ondara
