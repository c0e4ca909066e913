#include "experiment/run_log_reader.h"

#include <cstdlib>

#include "message/message.h"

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

// One field of a flat JSON object: its value as text (strings unescaped,
// numbers and literals as written).
struct JsonField {
  std::string key;
  std::string value;
  bool is_string = false;
};

// Reads a JSON string starting at the opening quote; \uXXXX escapes below
// 0x100 become that byte, higher ones a '?', which no field compared here
// contains. False on a missing close, a control byte or a bad escape.
bool read_string(const std::string& text, size_t& at, std::string& out) {
  if (at >= text.size() || text[at] != '"') return false;
  ++at;
  out.clear();
  while (at < text.size()) {
    const char c = text[at++];
    if (c == '"') return true;
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (at >= text.size()) return false;
    const char e = text[at++];
    switch (e) {
      case '"':
      case '\\':
      case '/':
        out += e;
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        if (at + 4 > text.size()) return false;
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
          const char h = text[at++];
          code <<= 4;
          if (h >= '0' && h <= '9')
            code |= static_cast<unsigned>(h - '0');
          else if (h >= 'a' && h <= 'f')
            code |= static_cast<unsigned>(h - 'a' + 10);
          else if (h >= 'A' && h <= 'F')
            code |= static_cast<unsigned>(h - 'A' + 10);
          else
            return false;
        }
        out += code < 0x100 ? static_cast<char>(code) : '?';
        break;
      }
      default:
        return false;
    }
  }
  return false;
}

// Parses "{"key":value,...}" with string, number or literal values (no
// nested objects or arrays: the log has none); blanks between tokens are
// allowed. False for anything else.
bool parse_flat_object(const std::string& text, std::vector<JsonField>& fields) {
  fields.clear();
  size_t at = 0;
  auto skip_blanks = [&] {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
  };
  skip_blanks();
  if (at >= text.size() || text[at++] != '{') return false;
  skip_blanks();
  if (at < text.size() && text[at] == '}') {
    ++at;
  } else {
    for (;;) {
      JsonField field;
      skip_blanks();
      if (!read_string(text, at, field.key)) return false;
      skip_blanks();
      if (at >= text.size() || text[at++] != ':') return false;
      skip_blanks();
      if (at < text.size() && text[at] == '"') {
        if (!read_string(text, at, field.value)) return false;
        field.is_string = true;
      } else {
        const size_t start = at;
        while (at < text.size() && text[at] != ',' && text[at] != '}' && text[at] != ' ') ++at;
        if (at == start) return false;
        field.value = text.substr(start, at - start);
      }
      fields.push_back(field);
      skip_blanks();
      if (at >= text.size()) return false;
      const char c = text[at++];
      if (c == '}') break;
      if (c != ',') return false;
    }
  }
  skip_blanks();
  return at == text.size();
}

// The field of that key (the first, should a line repeat one), or null.
const JsonField* find_field(const std::vector<JsonField>& fields, const char* key) {
  for (const JsonField& field : fields) {
    if (field.key == key) return &field;
  }
  return nullptr;
}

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
  const JsonField* name = find_field(fields, "event");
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
  if (!whole_number(find_field(fields, "step"), UINT64_MAX / 10, value) ||
      (value == 0 && !zero_allowed))
    return kBadStep;
  event.step = value;
  if (event.kind == LogEventKind::champion) {
    if (!whole_number(find_field(fields, "phase"), kLogPhases - 1, value)) return kBadPhase;
    event.phase = static_cast<int>(value);
    const JsonField* error = find_field(fields, "error");
    if (error == nullptr || error->is_string) return kBadError;
    char* end = nullptr;
    const float e = std::strtof(error->value.c_str(), &end);
    if (end == error->value.c_str() || *end != '\0' || !(e - e == 0.0f)) return kBadError;
    event.error = e;
    if (!whole_number(find_field(fields, "instructions"), 66, value) || value == 0)
      return kBadInstructions;
    event.instructions = static_cast<uint32_t>(value);
  } else if (event.kind == LogEventKind::stopped) {
    const JsonField* reason = find_field(fields, "reason");
    if (reason == nullptr || (reason->is_string && reason->value == "max-seconds")) {
      event.by_budget = true;
    } else if (reason->is_string && (reason->value == "SIGINT" || reason->value == "SIGTERM")) {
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
    const char* what = parse_flat_object(bytes.substr(start, newline - start), fields)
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
        ended = true;
        break;
      case LogEventKind::stopped:
        outcome.status = event.by_budget ? RunStatus::stopped : RunStatus::unfinished;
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
