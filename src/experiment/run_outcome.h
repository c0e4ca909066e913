// The outcome of a run as a summary reports it (status, steps, champions
// replaced, each phase's final champion), from the folded events of its log.
#pragma once

#include <cstdint>
#include <vector>

#include "report/run_log_reader.h"

namespace ondara {

enum class RunStatus { complete, stopped, unfinished };

struct PhaseOutcome {
  bool has_champion = false;
  float error = 0.0f;
  uint32_t instructions = 0;
};

// What a summary reports of one run. steps: the completion step, the step of
// a stop by a budget, or the last step logged of an unfinished run.
struct RunOutcomeRecord {
  RunStatus status = RunStatus::unfinished;
  // Whether the log ends with a completion or a stop (by a budget or a
  // signal): the run wrote its last line, so no write of the log failed
  // before it (a failed write ends a log).
  bool has_final_event = false;
  uint64_t steps = 0;
  uint64_t champions = 0;
  PhaseOutcome phases[kLogPhases];
};

// The outcome of a run from its folded events (read_run_log's run, whose
// order is checked there). A run whose last event is a stop by a signal, or
// that has no final event, is unfinished.
RunOutcomeRecord run_outcome_of(const std::vector<LogEvent>& run);

}  // namespace ondara
