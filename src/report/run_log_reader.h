// Reading back the JSON Lines log that RunLog writes: the one grammar of its
// lines used by every reader (the summary, the sweep, replay, export-c and
// the plot tool through `ondara16 events`), and the folding of resumed
// stretches into the run they continue.
//
// The rules, the same for every reader:
// - A line is the bytes up to a '\n' (a '\r' before it counts as a blank).
//   A last line without its '\n' was cut by a kill: it is reported
//   (cut_line) and never used, even when it reads as an event.
// - Every whole line is one flat JSON object of standard JSON: a number is
//   a JSON number token, so 08, +1, .5, nan and inf are refused.
// - "event" is one of start, champion, complete, stopped, resumed. Any other
//   event is refused: a reader cannot tell what a line it does not know
//   means for the run, and the program never writes one.
// - Each event has the fields it needs, within their ranges; other fields
//   are ignored, and a repeated key takes its last value.
// - In the folded run steps never go backwards, and nothing follows the
//   final event (complete, or stopped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/configuration_values.h"
#include "report/json_line.h"

namespace ondara {

constexpr int kLogPhases = 9;

enum class LogEventKind { champion, complete, stopped, resumed, start };

struct LogEvent {
  LogEventKind kind = LogEventKind::champion;
  uint64_t step = 0;              // 0 for start
  int phase = 0;                  // champion: 0 to 8
  float error = 0.0f;             // champion: finite, at least 0
  std::string error_text;         // champion: the error as the log wrote it
  uint32_t instructions = 0;      // champion: 1 to 66
  size_t source_at = 0;           // champion: where "source"'s string starts in the log; 0: none
  bool by_budget = false;         // stopped: by --max-steps or --max-seconds, not by a signal
  std::string reason;             // stopped: its "reason", empty without one
  std::vector<JsonField> fields;  // start: every field of the line
  int line = 0;                   // 1-based line of the log
  size_t begin = 0;               // the line's bytes in the log, its newline included
  size_t end = 0;
};

// Where a log is damaged: its 1-based line and what is wrong with it.
struct LogProblem {
  int line = 0;
  std::string what;
};

// A log as read: every whole line's event, the uninterrupted run they make,
// and the cut last line, if any.
struct RunLogContents {
  std::vector<LogEvent> lines;  // one per whole line, in order
  std::vector<LogEvent> run;    // fold_resumed_stretches(lines)
  int cut_line = 0;             // the number of a last line without its '\n'; 0: none
};

// Parses every whole line of a log (the rules above, but for the order of
// the run). A cut last line is no event; its number goes to cut_line.
// False with problem at the first damaged line.
bool parse_run_log(const std::string& bytes, std::vector<LogEvent>& events, int& cut_line,
                   LogProblem& problem);

// The events of the uninterrupted run: for each "resumed" line of step S in
// order, the earlier events of steps after S (logged again after it) and the
// earlier "stopped" lines are dropped, and so is the "resumed" line; of the
// "start" lines only the first is kept.
std::vector<LogEvent> fold_resumed_stretches(const std::vector<LogEvent>& events);

// Whether a folded run is in order: steps never go backwards, nothing after
// a "complete" or "stopped". False with problem at the first line that is not.
bool check_run_order(const std::vector<LogEvent>& run, LogProblem& problem);

// Parses, folds and checks the order: what every reader of a log calls.
bool read_run_log(const std::string& bytes, RunLogContents& log, LogProblem& problem);

// The log's bytes with only the lines of the given events, in their order.
std::string log_bytes_of(const std::string& bytes, const std::vector<LogEvent>& events);

// The decoded "source" of a champion event read from bytes; false when the
// line has none.
bool log_source_of(const std::string& bytes, const LogEvent& event, std::string& source);

// What a start line says of its run.
struct RunStartLine {
  int line = 0;
  bool seeded = false;
  uint32_t seed = 0;
  ConfigurationValues values;  // the 22 keys in table order
};

// Whether a log is one the program wrote for the run of seed in its folder
// (the summary's rules, beyond those every reader applies): the first line
// is a start line naming its seeding ("seeded"), that seed and the 22
// values, and every later one (of a continued stretch) is the same but for
// its threads; in the folded run each champion comes at a later step than
// the one before, a completion at the last champion's step with every
// phase's final champion within the start line's fMaximoError, and a stop
// by a budget with some phase not yet within it (the run would have
// completed). starts: the start lines read. False with the line and the
// rule broken.
bool check_run_log(const RunLogContents& log, uint32_t seed, std::vector<RunStartLine>& starts,
                   LogProblem& problem);

}  // namespace ondara
