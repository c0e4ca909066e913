#include "driver/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ondara {

void print_usage(std::FILE* out) {
  std::fputs(
      "Usage: ondara16 [options]\n"
      "\n"
      "Breeds one champion organism per phase of the environment configured in\n"
      "Ondara16.ini and writes them to the results file once every phase is solved.\n"
      "\n"
      "Options:\n"
      "  --seed N                  seed N, N + 2654435769, ... (mod 2^32) instead of\n"
      "                            the clock; the results then depend on the\n"
      "                            configuration and N alone\n"
      "  --config FILE             read the configuration from FILE instead of\n"
      "                            Ondara16.ini\n"
      "  --log FILE                write a JSON Lines log of every new champion to FILE\n"
      "  --max-steps K             stop after K search steps if not complete\n"
      "                            (exit code 3)\n"
      "  --threads N               score candidates on N threads, 1 to 64 (default 1);\n"
      "                            the results are the same for every N\n"
      "  --max-seconds T           stop after T seconds of wall time if not complete\n"
      "                            (exit code 3)\n"
      "  --progress                show a status line on standard error while searching\n"
      "  --checkpoint FILE         keep the search state in FILE (about once a second\n"
      "                            after a new champion, and at every stop)\n"
      "  --checkpoint-interval MS  least milliseconds between checkpoints (1000)\n"
      "  --resume FILE             continue the search saved in the checkpoint FILE\n"
      "  --help                    print this text and exit\n"
      "  --version                 print the version and exit\n"
      "\n"
      "With any option, SIGINT, SIGTERM and SIGHUP stop the search at the end of the\n"
      "current step (exit codes 130, 143 and 129); a second signal ends it at once.\n"
      "\n"
      "Exit codes:\n"
      "  1    search completed, or configuration file not openable or refused\n"
      "  2    usage error\n"
      "  3    stopped by --max-steps or --max-seconds\n"
      "  4    results not written\n"
      "  5    checkpoint refused by --resume\n"
      "  6    stopped by a bound but the checkpoint not written\n"
      "  7    completed or stopped by a bound, but the log is incomplete (a write failed)\n"
      "  8    the checkpoint is in use by another run\n",
      out);
}

// A decimal number made of digits only, no sign, at most max.
static bool parse_unsigned(const char* text, uint64_t max, uint64_t& value) {
  if (text == nullptr || *text == '\0') return false;
  uint64_t v = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(*c - '0');
    if (v > max) return false;
  }
  value = v;
  return true;
}

// A positive number of seconds: digits, optionally a point and more digits,
// at most 10^9 (about 31 years); parsed with strtod once the form is checked.
static bool parse_seconds(const char* text, double& value) {
  if (text == nullptr) return false;
  const char* c = text;
  int digits = 0;
  while (*c >= '0' && *c <= '9') ++c, ++digits;
  if (digits == 0) return false;
  if (*c == '.') {
    ++c;
    int decimals = 0;
    while (*c >= '0' && *c <= '9') ++c, ++decimals;
    if (decimals == 0) return false;
  }
  if (*c != '\0') return false;
  const double v = std::strtod(text, nullptr);
  if (!(v > 0.0) || v > 1e9) return false;
  value = v;
  return true;
}

// Stores the text of a file option; false for a missing or empty name.
static bool store_path(const char* value, std::string& path) {
  if (value == nullptr || *value == '\0') return false;
  path = value;
  return true;
}

namespace {

// One command-line option: its name, whether it takes a value, how the
// value is checked and stored (false: the value is refused), and the message
// for a refused value, in which %s stands for the value as given ("" when
// missing). Every message of the parser is in this table or beside it.
struct OptionRule {
  const char* name;
  bool takes_value;
  bool (*store)(const char* value, Options& options);
  const char* refusal;
};

constexpr const char kUnknownOption[] = "ondara16: unknown option '%s' (try --help)\n";

constexpr OptionRule kOptionRules[] = {
    {"--help", false,
     [](const char*, Options& o) {
       o.help = true;
       return true;
     },
     ""},
    {"--version", false,
     [](const char*, Options& o) {
       o.version = true;
       return true;
     },
     ""},
    {"--progress", false,
     [](const char*, Options& o) {
       o.progress = true;
       return true;
     },
     ""},
    {"--max-seconds", true,
     [](const char* v, Options& o) {
       if (!parse_seconds(v, o.max_seconds)) return false;
       o.has_max_seconds = true;
       return true;
     },
     "ondara16: --max-seconds needs a positive decimal number of seconds (such as 90 or 0.5), "
     "got '%s'\n"},
    {"--checkpoint-interval", true,
     [](const char* v, Options& o) {
       return parse_unsigned(v, 86400000ull, o.checkpoint_interval_ms);
     },
     "ondara16: --checkpoint-interval needs milliseconds from 0 to 86400000, got '%s'\n"},
    {"--seed", true,
     [](const char* v, Options& o) {
       uint64_t n = 0;
       if (!parse_unsigned(v, 0xFFFFFFFFull, n)) return false;
       o.seeded = true;
       o.seed = static_cast<uint32_t>(n);
       return true;
     },
     "ondara16: --seed needs a decimal integer from 0 to 4294967295, got '%s'\n"},
    {"--max-steps", true,
     [](const char* v, Options& o) {
       uint64_t n = 0;
       if (!parse_unsigned(v, UINT64_MAX / 10, n) || n == 0) return false;
       o.has_max_steps = true;
       o.max_steps = n;
       return true;
     },
     "ondara16: --max-steps needs a positive decimal integer, got '%s'\n"},
    {"--threads", true,
     [](const char* v, Options& o) {
       uint64_t n = 0;
       if (!parse_unsigned(v, 64, n) || n == 0) return false;
       o.threads = static_cast<int>(n);
       return true;
     },
     "ondara16: --threads needs a decimal integer from 1 to 64, got '%s'\n"},
    {"--config", true, [](const char* v, Options& o) { return store_path(v, o.config_path); },
     "ondara16: --config needs a file name\n"},
    {"--log", true, [](const char* v, Options& o) { return store_path(v, o.log_path); },
     "ondara16: --log needs a file name\n"},
    {"--checkpoint", true,
     [](const char* v, Options& o) { return store_path(v, o.checkpoint_path); },
     "ondara16: --checkpoint needs a file name\n"},
    {"--resume", true, [](const char* v, Options& o) { return store_path(v, o.resume_path); },
     "ondara16: --resume needs a file name\n"},
};

// The rule of the option called name, or nullptr.
const OptionRule* rule_named(const std::string& name) {
  for (const OptionRule& rule : kOptionRules) {
    if (name == rule.name) return &rule;
  }
  return nullptr;
}

}  // namespace

// Accepts "--name value" and "--name=value"; an option without a value given
// one after "=" is unknown. A value option takes the next argument whatever
// it is. A later occurrence of an option overwrites an earlier one.
ParseResult parse_options(int argc, char** argv, Options& options, std::FILE* err) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string name = arg;
    const char* value = nullptr;
    bool inline_value = false;
    const size_t eq = arg.find('=');
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = argv[i] + eq + 1;
      inline_value = true;
    }
    const OptionRule* rule = rule_named(name);
    if (rule == nullptr || (inline_value && !rule->takes_value)) {
      std::fprintf(err, kUnknownOption, arg.c_str());
      return ParseResult::error;
    }
    if (rule->takes_value && !inline_value) value = i + 1 < argc ? argv[++i] : nullptr;
    if (!rule->store(value, options)) {
      std::fprintf(err, rule->refusal, value != nullptr ? value : "");
      return ParseResult::error;
    }
  }
  options.trap_stop_signals = argc > 1;
  return ParseResult::ok;
}

}  // namespace ondara
