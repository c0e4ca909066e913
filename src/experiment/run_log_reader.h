// Reading back the JSON Lines log of a run: its events, the folding of
// resumed stretches into the run they continue, and the outcome of the run
// (status, steps, champions replaced, each phase's final champion).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ondara {

constexpr int kLogPhases = 9;

enum class LogEventKind { champion, complete, stopped, resumed, start };

struct LogEvent {
  LogEventKind kind = LogEventKind::champion;
  uint64_t step = 0;
  int phase = 0;              // champion: 0 to 8
  float error = 0.0f;         // champion
  uint32_t instructions = 0;  // champion
  bool by_budget = false;     // stopped: by --max-steps or --max-seconds, not by a signal
  int line = 0;               // 1-based line of the log
  size_t begin = 0;           // the line's bytes in the log, its newline included
  size_t end = 0;
};

// Where a log is damaged: its 1-based line and what is wrong with it.
struct LogProblem {
  int line = 0;
  std::string what;
};

// Parses every line of a log that ends in a newline; a last line without one
// (cut off by a kill) is not an event and is reported through cut_line.
// Each line must be one flat JSON object with a known "event" and the
// fields that event needs ("start", which names the run, needs no step).
// False with problem at the first damaged line.
bool parse_run_log(const std::string& bytes, std::vector<LogEvent>& events, bool& cut_line,
                   LogProblem& problem);

// The events of the uninterrupted run: for each "resumed" line of step S in
// order, the earlier events of steps after S (logged again after it) and the
// earlier "stopped" lines are dropped, and so is the "resumed" line; of the
// "start" lines only the first is kept.
std::vector<LogEvent> fold_resumed_stretches(const std::vector<LogEvent>& events);

// The log's bytes with only the lines of the given events, in their order.
std::string log_bytes_of(const std::string& bytes, const std::vector<LogEvent>& events);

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

// The outcome of a run from its folded events. A run whose last event is a
// stop by a signal, or that has no final event, is unfinished. False with
// problem when steps go backwards or anything follows the final event.
bool run_outcome_of(const std::vector<LogEvent>& folded, RunOutcomeRecord& outcome,
                    LogProblem& problem);

}  // namespace ondara
