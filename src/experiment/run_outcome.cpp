#include "experiment/run_outcome.h"

namespace ondara {

// The last event decides the status: a completion, a stop by a budget, or
// anything else (a stop by a signal, a champion, nothing) for unfinished.
RunOutcomeRecord run_outcome_of(const std::vector<LogEvent>& run) {
  RunOutcomeRecord outcome;
  for (const LogEvent& event : run) {
    outcome.steps = event.step;
    switch (event.kind) {
      case LogEventKind::champion: {
        ++outcome.champions;
        PhaseOutcome& phase = outcome.phases[event.phase];
        phase.has_champion = true;
        phase.error = event.error;
        phase.instructions = event.instructions;
        break;
      }
      case LogEventKind::complete:
        outcome.status = RunStatus::complete;
        outcome.has_final_event = true;
        break;
      case LogEventKind::stopped:
        outcome.status = event.by_budget ? RunStatus::stopped : RunStatus::unfinished;
        outcome.has_final_event = true;
        break;
      case LogEventKind::resumed:  // folded away before
      case LogEventKind::start:    // names the run; no step of the search
        break;
    }
  }
  return outcome;
}

}  // namespace ondara
