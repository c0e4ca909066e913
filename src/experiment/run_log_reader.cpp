#include "experiment/run_log_reader.h"

#include <cstdlib>

#include "message/message.h"
#include "report/json_line.h"

namespace ondara {

namespace {

// The messages of this file, translated where a problem is recorded.
constexpr const char* kNotAnObject = message_id("no es un objeto JSON de un evento del registro");
constexpr const char* kNoEvent = message_id("no tiene campo \"event\"");
constexpr const char* kUnknownEvent = message_id("es un evento desconocido");
constexpr const char* kBadStep = message_id("no tiene un \"step\" entero v\xE1lido");
constexpr const char* kBadPhase = message_id("es un campe\xF3n sin \"phase\" de 0 a 8");
constexpr const char* kBadError = message_id("es un campe\xF3n sin \"error\" finito");
constexpr const char* kBadInstructions =
    message_id("es un campe\xF3n sin \"instructions\" de 1 a 66");
constexpr const char* kBadReason = message_id("es una parada con un \"reason\" desconocido");
constexpr const char* kStepBackwards =
    message_id("tiene un paso menor que el de la l\xEDnea anterior");
constexpr const char* kAfterEnd = message_id("es un evento posterior al final de la ejecuci\xF3n");

// A whole number of digits only, at most max; false otherwise.
bool whole_number(const JsonField* field, uint64_t max, uint64_t& value) {
  if (field == nullptr || field->is_string || field->value.empty() || field->value.size() > 19)
    return false;
  uint64_t v = 0;
  for (char c : field->value) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > max) return false;
  value = v;
  return true;
}

// Fills one event from the fields of its line; the message on failure.
const char* read_event(const std::vector<JsonField>& fields, LogEvent& event) {
  const JsonField* name = json_field_named(fields, "event");
  if (name == nullptr || !name->is_string) return kNoEvent;
  // The line that names the run (version, seeding, threads, settings) comes
  // before any step.
  if (name->value == "start") {
    event.kind = LogEventKind::start;
    return nullptr;
  }
  if (name->value == "champion") {
    event.kind = LogEventKind::champion;
  } else if (name->value == "complete") {
    event.kind = LogEventKind::complete;
  } else if (name->value == "stopped") {
    event.kind = LogEventKind::stopped;
  } else if (name->value == "resumed") {
    event.kind = LogEventKind::resumed;
  } else {
    return kUnknownEvent;
  }
  uint64_t value = 0;
  // A run may be stopped before its first step, and resumed from the
  // checkpoint of step 0; a champion or a completion comes at a step.
  const bool zero_allowed =
      event.kind == LogEventKind::resumed || event.kind == LogEventKind::stopped;
  if (!whole_number(json_field_named(fields, "step"), UINT64_MAX / 10, value) ||
      (value == 0 && !zero_allowed))
    return kBadStep;
  event.step = value;
  if (event.kind == LogEventKind::champion) {
    if (!whole_number(json_field_named(fields, "phase"), kLogPhases - 1, value)) return kBadPhase;
    event.phase = static_cast<int>(value);
    const JsonField* error = json_field_named(fields, "error");
    if (error == nullptr || error->is_string) return kBadError;
    char* end = nullptr;
    const float e = std::strtof(error->value.c_str(), &end);
    if (end == error->value.c_str() || *end != '\0' || !(e - e == 0.0f)) return kBadError;
    event.error = e;
    if (!whole_number(json_field_named(fields, "instructions"), 66, value) || value == 0)
      return kBadInstructions;
    event.instructions = static_cast<uint32_t>(value);
  } else if (event.kind == LogEventKind::stopped) {
    const JsonField* reason = json_field_named(fields, "reason");
    if (reason == nullptr || (reason->is_string && reason->value == "max-seconds")) {
      event.by_budget = true;
    } else if (reason->is_string && (reason->value == "SIGINT" || reason->value == "SIGTERM" ||
                                     reason->value == "SIGHUP")) {
      event.by_budget = false;
    } else {
      return kBadReason;
    }
  }
  return nullptr;
}

}  // namespace

// Lines are split at '\n' only; a '\r' before it is taken as a blank.
bool parse_run_log(const std::string& bytes, std::vector<LogEvent>& events, bool& cut_line,
                   LogProblem& problem) {
  events.clear();
  cut_line = false;
  std::vector<JsonField> fields;
  size_t start = 0;
  int line = 0;
  while (start < bytes.size()) {
    const size_t newline = bytes.find('\n', start);
    if (newline == std::string::npos) {
      cut_line = true;
      break;
    }
    ++line;
    LogEvent event;
    event.line = line;
    event.begin = start;
    event.end = newline + 1;
    const char* what = read_flat_json_object(bytes.substr(start, newline - start), fields)
                           ? read_event(fields, event)
                           : kNotAnObject;
    if (what != nullptr) {
      problem = {line, translate(what)};
      return false;
    }
    events.push_back(event);
    start = newline + 1;
  }
  return true;
}

std::vector<LogEvent> fold_resumed_stretches(const std::vector<LogEvent>& events) {
  std::vector<LogEvent> kept;
  bool started = false;
  for (const LogEvent& event : events) {
    // Each resumed stretch begins with a "start" line of its own; the
    // uninterrupted run has the first one only.
    if (event.kind == LogEventKind::start) {
      if (!started) kept.push_back(event);
      started = true;
      continue;
    }
    if (event.kind != LogEventKind::resumed) {
      kept.push_back(event);
      continue;
    }
    std::vector<LogEvent> before;
    for (const LogEvent& earlier : kept) {
      if (earlier.kind != LogEventKind::stopped && earlier.step <= event.step)
        before.push_back(earlier);
    }
    kept.swap(before);
  }
  return kept;
}

std::string log_bytes_of(const std::string& bytes, const std::vector<LogEvent>& events) {
  std::string out;
  for (const LogEvent& event : events) out.append(bytes, event.begin, event.end - event.begin);
  return out;
}

// The final event is a completion or a stop; a stop by a signal must be last
// and leaves the run unfinished.
bool run_outcome_of(const std::vector<LogEvent>& folded, RunOutcomeRecord& outcome,
                    LogProblem& problem) {
  outcome = RunOutcomeRecord();
  bool ended = false;
  uint64_t last_step = 0;
  for (const LogEvent& event : folded) {
    if (ended) {
      problem = {event.line, translate(kAfterEnd)};
      return false;
    }
    if (event.step < last_step) {
      problem = {event.line, translate(kStepBackwards)};
      return false;
    }
    last_step = event.step;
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
        ended = true;
        break;
      case LogEventKind::stopped:
        outcome.status = event.by_budget ? RunStatus::stopped : RunStatus::unfinished;
        outcome.has_final_event = true;
        ended = true;
        break;
      case LogEventKind::resumed:  // folded away before
      case LogEventKind::start:    // names the run; no step of the search
        break;
    }
  }
  return true;
}

}  // namespace ondara
