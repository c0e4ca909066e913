// Command-line options. Without any, the program is the plain search that
// seeds from the clock and reads Ondara16.ini.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ondara {

struct Options {
  bool seeded = false;
  uint32_t seed = 0;
  std::string config_path;  // empty: Ondara16.ini in the working directory
  std::string log_path;     // empty: no log
  bool has_max_steps = false;
  uint64_t max_steps = 0;
  bool has_max_seconds = false;
  double max_seconds = 0.0;                // wall time from start-up
  bool progress = false;                   // status line on standard error
  std::string checkpoint_path;             // empty: no checkpoints
  uint64_t checkpoint_interval_ms = 1000;  // least time between checkpoints after champions
  std::string resume_path;                 // empty: a new search
  // Whether SIGINT and SIGTERM stop the search cleanly; a run without any
  // option keeps the system's default handling (the signal ends it).
  bool trap_stop_signals = false;
  int threads = 1;  // threads that score candidates, 1 to 64
  bool help = false;
  bool version = false;
};

enum class ParseResult { ok, error };

// Parses argv into options. On error writes a message naming the option and
// the rule to err and returns ParseResult::error.
ParseResult parse_options(int argc, char** argv, Options& options, std::FILE* err);

// One option of a command line whose settings are a Settings: its name, whether
// it takes a value, how the value is checked and stored, and the message for
// a refused value (a printf pattern of the whole line, in which %s stands
// for the value as given, "" when missing). store returns false to refuse
// the value; it may then put the whole message line in refusal instead (a
// rule whose message depends on how the value is wrong). synopsis and help
// are the option's entry in a usage text generated from the table (null
// where the command's usage is written out).
template <typename Settings>
struct OptionRule {
  const char* name;
  bool takes_value;
  bool (*store)(const char* value, Settings& settings, std::string& refusal);
  const char* refusal;
  const char* synopsis = nullptr;
  const char* help = nullptr;
  // Whether the option may be given again with another value, each adding
  // to the settings (sweep's --set), instead of being refused.
  bool repeatable = false;
};

// A command's line: who speaks in its messages ("ondara16", "ondara16
// sweep"), its rules, and what takes a word that is no option (an operand:
// a file, a folder). operand returns false to refuse the word, with the
// whole message line in refusal; a null operand makes every such word an
// unknown option.
template <typename Settings>
struct CommandLine {
  const char* speaker;
  const OptionRule<Settings>* rules;
  int rule_count;
  bool (*operand)(const char* word, Settings& settings, std::string& refusal) = nullptr;
};

// The messages every command line gives alike (each a whole line; the
// speaker first): an unknown option, an option given twice with different
// values.
void refuse_unknown_option(std::FILE* err, const char* speaker, const char* word);
void refuse_repeated_option(std::FILE* err, const char* speaker, const char* name,
                            const char* first, const char* second);
// A refused value: refusal when the rule filled it, else the rule's pattern
// with the value.
void refuse_value(std::FILE* err, const char* pattern, const std::string& refusal,
                  const char* value);

// The parts of one command-line word: "--name=value" gives the name before
// the first "=" and the value after it (inline true); any other word is a
// name alone (value null, inline false), so "-o" and "--name" take their
// value from the next word.
struct OptionWord {
  std::string name;
  const char* value = nullptr;
  bool inline_value = false;
};
OptionWord split_option_word(const char* word);

// Parses argv[first] to argv[argc - 1] by the rules of line, for every
// command alike: "--name value" and "--name=value"; a value option takes the
// next word whatever it is; a flag given a value after "=" is unknown; a
// word that begins with "-" (other than "-" alone) and names no rule is
// unknown; any other word goes to line.operand. An option given again must
// repeat its value exactly (a flag may simply be repeated; a repeatable
// rule takes every value): a different value would silently replace the
// first. The first refusal is written to
// err and ends the parse with ParseResult::error (exit code 2 for every
// command).
template <typename Settings>
ParseResult parse_command_line(const CommandLine<Settings>& line, int first, int argc, char** argv,
                               Settings& settings, std::FILE* err) {
  std::vector<const char*> given(static_cast<size_t>(line.rule_count), nullptr);
  for (int i = first; i < argc; ++i) {
    const OptionWord word = split_option_word(argv[i]);
    const OptionRule<Settings>* rule = nullptr;
    for (int r = 0; r < line.rule_count; ++r) {
      if (word.name == line.rules[r].name) rule = &line.rules[r];
    }
    std::string refusal;
    if (rule == nullptr && !word.inline_value && line.operand != nullptr &&
        (argv[i][0] != '-' || argv[i][1] == '\0')) {
      if (line.operand(argv[i], settings, refusal)) continue;
      std::fputs(refusal.c_str(), err);
      return ParseResult::error;
    }
    if (rule == nullptr || (word.inline_value && !rule->takes_value)) {
      refuse_unknown_option(err, line.speaker, argv[i]);
      return ParseResult::error;
    }
    const char* value = word.value;
    if (rule->takes_value && !word.inline_value) value = i + 1 < argc ? argv[++i] : nullptr;
    if (!rule->store(value, settings, refusal)) {
      refuse_value(err, rule->refusal, refusal, value);
      return ParseResult::error;
    }
    const char*& earlier = given[static_cast<size_t>(rule - line.rules)];
    if (rule->takes_value && !rule->repeatable && earlier != nullptr &&
        std::strcmp(earlier, value) != 0) {
      refuse_repeated_option(err, line.speaker, rule->name, earlier, value);
      return ParseResult::error;
    }
    if (earlier == nullptr) earlier = value;
  }
  return ParseResult::ok;
}

// A decimal integer of digits only (no sign, no blank) at most max; false
// for anything else, value then unchanged.
bool parse_unsigned(const char* text, uint64_t max, uint64_t& value);

// A positive number of seconds written as digits with an optional point and
// more digits (90, 0.5), at most 10^9; false for anything else.
bool parse_seconds(const char* text, double& value);

// Stores the text of a file option; false for a missing or empty name.
bool store_path(const char* value, std::string& path);

// The usage text for --help.
void print_usage(std::FILE* out);

}  // namespace ondara
