// Command-line options. Without any, the program is the plain search that
// seeds from the clock and reads Ondara16.ini.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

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

// A decimal integer of digits only (no sign, no blank) at most max; false
// for anything else, value then unchanged.
bool parse_unsigned(const char* text, uint64_t max, uint64_t& value);

// A positive number of seconds written as digits with an optional point and
// more digits (90, 0.5), at most 10^9; false for anything else.
bool parse_seconds(const char* text, double& value);

// The usage text for --help.
void print_usage(std::FILE* out);

}  // namespace ondara
