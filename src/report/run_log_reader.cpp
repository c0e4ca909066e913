/*
 * Turns the bytes of a run log back into events and checks that they tell one consistent run.
 * read_run_log parses the whole lines, folds resumed stretches into a single run and checks the
 * order of its steps. check_run_log then takes those contents, compares the "start" lines with
 * each other and with a given seed, and replays the champions against fMaximoError. The first
 * broken rule ends the work, with its line and translated message in a LogProblem. Events hold
 * offsets into the log, so log_bytes_of and log_source_of need the same bytes that were parsed.
 */
#include "report/run_log_reader.h"

#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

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
constexpr const char* kNegativeError = message_id("es un campe\xF3n con un \"error\" negativo");
constexpr const char* kBadSource =
    message_id("es un campe\xF3n con un \"source\" que no es un texto");
constexpr const char* kBadInstructions =
    message_id("es un campe\xF3n sin \"instructions\" de 1 a 66");
constexpr const char* kBadReason = message_id("es una parada con un \"reason\" desconocido");
constexpr const char* kStepBackwards =
    message_id("tiene un paso menor que el de la l\xEDnea anterior");
constexpr const char* kAfterEnd = message_id("es un evento posterior al final de la ejecuci\xF3n");
constexpr const char* kBadSeeding =
    message_id("es una l\xEDnea \"start\" sin \"seeding\" seeded o clock");
constexpr const char* kBadSeed =
    message_id("es una l\xEDnea \"start\" sin \"seed\" entero de 0 a 4294967295");
constexpr const char* kNoStart = message_id(
    "no es la l\xEDnea \"start\" que nombra la ejecuci\xF3n, con la que empieza todo registro");
constexpr const char* kClockSeeded =
    message_id("la ejecuci\xF3n se sembr\xF3 con el reloj, no con la semilla de su carpeta");
constexpr const char* kSameStep =
    message_id("es un campe\xF3n de un paso no posterior al del campe\xF3n anterior");
constexpr const char* kCompleteOffStep =
    message_id("es un \"complete\" que no est\xE1 en el paso del \xFAltimo campe\xF3n");
// The literal is split after \xED because a hexadecimal escape takes in every hex digit that
// follows: joined up, the "a" of the next word would become part of the escape.
constexpr const char* kStoppedComplete = message_id(
    "es un \"stopped\" con las nueve fases ya dentro de fMaximoError, que habr\xED"
    "a completado la b\xFAsqueda");
constexpr const char* kBadBound =
    message_id("es una l\xEDnea \"start\" cuyo fMaximoError no es un n\xFAmero");
std::string missing_value(const std::string& key) {
  return format_message(translate("es una l\xEDnea \"start\" sin \"%s\""), key.c_str());
}
std::string other_seed_start(uint32_t theirs, uint32_t folder) {
  return format_message(translate("la l\xEDnea \"start\" es de la semilla %u, no de la %u de su "
                                  "carpeta"),
                        static_cast<unsigned>(theirs), static_cast<unsigned>(folder));
}
std::string other_stretch_start(const std::string& differences) {
  return format_message(
      translate("es una l\xEDnea \"start\" de otra ejecuci\xF3n que la de la l\xEDnea 1 (%s)"),
      differences.c_str());
}
std::string phase_beyond_bound(int phase, const std::string& bound) {
  return format_message(translate("es un \"complete\" con la fase %d sin campe\xF3n dentro de "
                                  "fMaximoError = %s"),
                        phase, bound.c_str());
}

// A whole number of digits only, at most max; false otherwise.
bool whole_number(const JsonField* field, uint64_t max, uint64_t& value) {
  // The limit of 19 digits keeps the sum below from wrapping: 9999999999999999999 still fits in 64
  // bits, while some numbers of 20 digits do not. A missing field, a quoted number, a sign, a
  // point or an exponent all give false, and value is then left as it was.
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

// Fills one event from the fields of its line (whose bytes begin at begin
// in the log); the message on failure.
const char* read_event(const std::vector<JsonField>& fields, size_t begin, LogEvent& event) {
  const JsonField* name = json_field_named(fields, "event");
  if (name == nullptr || !name->is_string) return kNoEvent;
  // The line that names the run (version, seeding, threads, settings) comes
  // before any step; its fields are kept for the readers that need them.
  if (name->value == "start") {
    // A start line returns before the step is looked for, as it has none. Its settings are not
    // judged here but later, by read_start, from the fields kept in the event.
    event.kind = LogEventKind::start;
    event.fields = fields;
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
  // The highest step taken is 1844674407370955161, a tenth of the 64-bit range, so it has 19
  // digits and passes the length limit of whole_number.
  if (!whole_number(json_field_named(fields, "step"), UINT64_MAX / 10, value) ||
      (value == 0 && !zero_allowed))
    return kBadStep;
  event.step = value;
  if (event.kind == LogEventKind::champion) {
    // check_run_log uses the phase as an index into arrays of kLogPhases elements without testing
    // it again, so this range check must stay ahead of it.
    if (!whole_number(json_field_named(fields, "phase"), kLogPhases - 1, value)) return kBadPhase;
    event.phase = static_cast<int>(value);
    // The token is a JSON number (read_flat_json_object saw to it); one
    // beyond the float range reads as an infinity and is refused. An error
    // is a sum of absolute differences, never below 0 (-0 is 0).
    const JsonField* error = json_field_named(fields, "error");
    if (error == nullptr || error->is_string) return kBadError;
    const float e = std::strtof(error->value.c_str(), nullptr);
    if (!std::isfinite(e)) return kBadError;
    if (e < 0.0f) return kNegativeError;
    event.error = e;
    // The number is also kept as the log spells it, since the conversion to float may lose digits.
    event.error_text = error->value;
    if (!whole_number(json_field_named(fields, "instructions"), 66, value) || value == 0)
      return kBadInstructions;
    event.instructions = static_cast<uint32_t>(value);
    const JsonField* source = json_field_named(fields, "source");
    if (source != nullptr) {
      if (!source->is_string) return kBadSource;
      // value_at counts from the start of the line; adding begin makes it an offset into the whole
      // log. It cannot be 0 for a champion with a source, since the value comes after other
      // characters of its line, so log_source_of can take 0 to mean that there is none.
      event.source_at = begin + source->value_at;
    }
  } else if (event.kind == LogEventKind::stopped) {
    const JsonField* reason = json_field_named(fields, "reason");
    // A stop without a reason counts as a budget stop, like "max-seconds"; the three signals do
    // not. The difference matters in check_run_log, which refuses a budget stop once every phase
    // is within the bound but accepts a signal at that point.
    if (reason == nullptr || (reason->is_string && reason->value == "max-seconds")) {
      event.by_budget = true;
    } else if (reason->is_string && (reason->value == "SIGINT" || reason->value == "SIGTERM" ||
                                     reason->value == "SIGHUP")) {
      event.by_budget = false;
    } else {
      return kBadReason;
    }
    if (reason != nullptr) event.reason = reason->value;
  }
  return nullptr;
}

// Fills what a start line says of its run; the rule broken on failure.
std::string read_start(const std::vector<JsonField>& fields, RunStartLine& start) {
  const JsonField* seeding = json_field_named(fields, "seeding");
  if (seeding == nullptr || !seeding->is_string ||
      (seeding->value != "seeded" && seeding->value != "clock"))
    return translate(kBadSeeding);
  start.seeded = seeding->value == "seeded";
  uint64_t seed = 0;
  if (!whole_number(json_field_named(fields, "seed"), UINT32_MAX, seed)) return translate(kBadSeed);
  start.seed = static_cast<uint32_t>(seed);
  std::string missing;
  // An empty string means success here, whereas read_event says so with a null pointer. On failure
  // the name left in missing goes into the message.
  if (!configuration_values_of(fields, start.values, missing)) return missing_value(missing);
  return "";
}

// A bound as the start line holds it: %.9g, or the strings inf and -inf.
bool bound_of(const std::string& text, float& bound) {
  if (text == "inf" || text == "-inf") {
    bound = text == "inf" ? HUGE_VALF : -HUGE_VALF;
    return true;
  }
  char* end = nullptr;
  bound = std::strtof(text.c_str(), &end);
  // The whole text must be a number, so "0.5x" is refused. Subtracting the bound from itself gives
  // 0 for finite values only: "nan" fails, and so does "1e50", which overflows to infinity. An
  // infinite bound is thus accepted only through the two exact spellings above.
  return end != text.c_str() && *end == '\0' && bound - bound == 0.0f;
}

}  // namespace

// Lines are split at '\n' only; a '\r' before it is taken as a blank.
bool parse_run_log(const std::string& bytes, std::vector<LogEvent>& events, int& cut_line,
                   LogProblem& problem) {
  events.clear();
  cut_line = 0;
  std::vector<JsonField> fields;
  size_t start = 0;
  int line = 0;
  while (start < bytes.size()) {
    ++line;
    const size_t newline = bytes.find('\n', start);
    if (newline == std::string::npos) {
      // A last line without its newline is noted, not parsed, and is no failure: with two whole
      // lines and the beginning of a third, events gets two entries and cut_line is 3. It stays 0
      // when the log ends in a newline or is empty.
      cut_line = line;
      break;
    }
    LogEvent event;
    event.line = line;
    event.begin = start;
    // The end lies past the newline, so that log_bytes_of copies lines complete with their ending.
    event.end = newline + 1;
    const std::string_view text(bytes.data() + start, newline - start);
    const char* what =
        read_flat_json_object(text, fields) ? read_event(fields, start, event) : kNotAnObject;
    if (what != nullptr) {
      problem = {line, translate(what)};
      return false;
    }
    events.push_back(std::move(event));
    start = newline + 1;
  }
  return true;
}

// A resumed line takes the run back to its checkpoint. With champions at steps 10 and 20, a stop
// at 25 and a resumption from 15, only the champion of step 10 stays, and what follows is added
// after it. The resumed line itself is not kept.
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
      // Stops go whatever their step, because the run went on after them. A "complete" at or
      // before the checkpoint stays, so that check_run_order refuses whatever comes after it. The
      // first "start" line, with step 0, passes the comparison too.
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

// A "start" line carries no step (0) and may come first only, which the
// folding has seen to.
bool check_run_order(const std::vector<LogEvent>& run, LogProblem& problem) {
  bool ended = false;
  uint64_t last_step = 0;
  for (const LogEvent& event : run) {
    if (ended) {
      problem = {event.line, translate(kAfterEnd)};
      return false;
    }
    // Equal steps are allowed, since a "complete" shares the step of the last champion. That
    // champions themselves must advance is checked in check_run_log.
    if (event.step < last_step) {
      problem = {event.line, translate(kStepBackwards)};
      return false;
    }
    last_step = event.step;
    ended = event.kind == LogEventKind::complete || event.kind == LogEventKind::stopped;
  }
  return true;
}

bool read_run_log(const std::string& bytes, RunLogContents& log, LogProblem& problem) {
  // Cleared first, so that a failed parse leaves no run from an earlier call. A cut last line does
  // not make the reading fail; the caller finds it in log.cut_line.
  log.run.clear();
  if (!parse_run_log(bytes, log.lines, log.cut_line, problem)) return false;
  log.run = fold_resumed_stretches(log.lines);
  return check_run_order(log.run, problem);
}

// The string was read whole once already, when its line was parsed.
bool log_source_of(const std::string& bytes, const LogEvent& event, std::string& source) {
  if (event.kind != LogEventKind::champion || event.source_at == 0) return false;
  size_t at = event.source_at;
  // The view begins at the log's first byte because source_at counts from there, and ends with the
  // event's line so that reading cannot run on into the next one.
  const std::string_view line(bytes.data(), event.end);
  return read_json_string(line, at, source);
}

bool check_run_log(const RunLogContents& log, uint32_t seed, std::vector<RunStartLine>& starts,
                   LogProblem& problem) {
  starts.clear();
  // This goes through log.lines, not log.run, because the folding drops every "start" line after
  // the first, and those are the ones to compare.
  for (const LogEvent& event : log.lines) {
    if (event.kind != LogEventKind::start) continue;
    RunStartLine start;
    start.line = event.line;
    const std::string rule = read_start(event.fields, start);
    if (!rule.empty()) {
      problem = {event.line, rule};
      return false;
    }
    starts.push_back(start);
  }
  if (log.lines.empty() || log.lines.front().kind != LogEventKind::start) {
    problem = {log.lines.empty() ? 1 : log.lines.front().line, translate(kNoStart)};
    return false;
  }
  const RunStartLine& first = starts.front();
  if (!first.seeded) {
    problem = {first.line, translate(kClockSeeded)};
    return false;
  }
  if (first.seed != seed) {
    problem = {first.line, other_seed_start(first.seed, seed)};
    return false;
  }
  for (const RunStartLine& later : starts) {
    if (later.seeded == first.seeded && later.seed == first.seed && later.values == first.values)
      continue;
    std::string differences;
    if (later.seed != first.seed) {
      differences =
          format_message(translate("%s %s y %s"), "seed", std::to_string(first.seed).c_str(),
                         std::to_string(later.seed).c_str());
    }
    const std::string values = configuration_differences(first.values, later.values);
    // The comma goes in only when both the seed and some setting differ.
    if (!differences.empty() && !values.empty()) differences += ", ";
    differences += values;
    problem = {later.line, other_stretch_start(differences)};
    return false;
  }
  float bound = 0.0f;
  const std::string* bound_text = configuration_value(first.values, "fMaximoError");
  if (bound_text == nullptr || !bound_of(*bound_text, bound)) {
    problem = {first.line, translate(kBadBound)};
    return false;
  }
  // Each phase's champion so far, as the search keeps them.
  bool has_champion[kLogPhases] = {};
  // Kept apart from has_champion because 0 is a valid error and could not mark a phase without a
  // champion.
  float error[kLogPhases] = {};
  const auto all_within = [&] {
    // As the search decides completion: every phase has a champion whose
    // error is at most the bound (a NaN error never is).
    for (int phase = 0; phase < kLogPhases; ++phase) {
      // The result is the lowest phase that falls short, for use in the message, and not a truth
      // value: 0 means that phase 0 is short, and -1 that none is.
      if (!has_champion[phase] || !(error[phase] <= bound)) return phase;
    }
    return -1;
  };
  bool any_champion = false;
  uint64_t last_champion = 0;
  for (const LogEvent& event : log.run) {
    if (event.kind == LogEventKind::champion) {
      // Champions must come at strictly rising steps: after one at step 40, another at 40 is
      // refused and one at 41 accepted.
      if (any_champion && event.step <= last_champion) {
        problem = {event.line, translate(kSameStep)};
        return false;
      }
      any_champion = true;
      last_champion = event.step;
      has_champion[event.phase] = true;
      error[event.phase] = event.error;
    } else if (event.kind == LogEventKind::complete) {
      // The search is complete at the very step whose champion brought the last phase within the
      // bound. After a last champion at step 40, a "complete" at 41 is refused, as is one with no
      // champion before it.
      if (!any_champion || event.step != last_champion) {
        problem = {event.line, translate(kCompleteOffStep)};
        return false;
      }
      const int short_phase = all_within();
      if (short_phase >= 0) {
        problem = {event.line, phase_beyond_bound(short_phase, *bound_text)};
        return false;
      }
    } else if (event.kind == LogEventKind::stopped && event.by_budget && all_within() < 0) {
      problem = {event.line, translate(kStoppedComplete)};
      return false;
    }
  }
  // A run that ends in neither "complete" nor "stopped" is accepted as well, as a killed run
  // leaves its log.
  return true;
}

}  // namespace ondara
