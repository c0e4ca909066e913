#include "driver/experiment_command.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "config/config_reader.h"
#include "driver/configuration_fingerprint.h"
#include "driver/options.h"
#include "driver/program.h"
#include "experiment/run_folder.h"
#include "experiment/seed_list.h"
#include "experiment/sweep.h"
#include "message/file_error.h"
#include "search/target_table.h"

namespace ondara {

namespace fs = std::filesystem;

namespace {

// The messages of this file.
constexpr const char* kSweepUsage =
    "Usage: ondara16 sweep --seeds LIST [--jobs N] [--out DIR] [--max-steps K]\n"
    "                      [--max-seconds T] [--progress] [--no-summary] [CONFIG...]\n"
    "\n"
    "Runs every seed of LIST (such as 1-30, 1,5,9 or 1-10,20-29) of each configuration\n"
    "file CONFIG (default Ondara16.ini), N at a time (default: the processors), each in\n"
    "DIR/<CONFIG without extension>/seed-<N>/ (DIR default: sweep), then writes\n"
    "DIR/summary.csv and DIR/summary.json and prints a table. Started again, it keeps\n"
    "the runs that ended and continues the others.\n"
    "\n"
    "  --max-steps K, --max-seconds T  the budget of each run\n"
    "  --progress       runs done, running, and the time left on standard error\n"
    "  --no-summary     write no summary (for one part of a sweep run elsewhere)\n"
    "\n"
    "Exit codes: 0 every run complete, 1 a configuration refused, 2 usage error or a\n"
    "            run folder refused, 3 some run stopped at its budget, 4 summary not\n"
    "            written, 9 a run failed or a log is damaged, 130/143 stopped by\n"
    "            SIGINT/SIGTERM (the same command continues).\n";
constexpr const char* kSummarizeUsage =
    "Usage: ondara16 summarize DIR\n"
    "\n"
    "Reads the runs in DIR/<configuration>/seed-<N>/log.jsonl and writes DIR/summary.csv\n"
    "and DIR/summary.json, then prints a table.\n"
    "\n"
    "Exit codes: 0 written, 2 usage error or no runs in DIR, 4 summary not written,\n"
    "            9 a log is damaged.\n";
void usage_error(const std::string& what) {
  std::fprintf(stderr, "ondara16: %s (try ondara16 %s)\n", what.c_str(), "sweep --help");
}
std::string needs_value(const std::string& option, const char* value, const char* rule) {
  return option + " needs " + rule + ", got '" + (value ? value : "") + "'";
}
std::string unknown_option(const std::string& option) {
  return "unknown option '" + option + "'";
}
std::string no_seeds() {
  return "sweep needs --seeds LIST, such as --seeds 1-30";
}
std::string cannot_open(const std::string& path, const char* reason) {
  return "ondara16 sweep: cannot open the configuration '" + path + "': " + reason;
}
std::string layout_refusal(const std::string& path, const std::string& rule) {
  return path + ": " + rule;
}
std::string same_name(const std::string& a, const std::string& b, const std::string& name) {
  return "ondara16 sweep: '" + a + "' and '" + b + "' would share the run folders '" + name +
         "'; give the configuration files different names";
}
std::string not_a_folder(const std::string& dir) {
  return "ondara16 summarize: '" + dir + "' is not a folder";
}

// The number of processors this process may run on.
int available_processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

// The executable that runs each search: this program itself.
std::string own_executable() {
  std::error_code error;
  const fs::path path = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string("/proc/self/exe") : path.string();
}

// Reads and checks one configuration as a run would (the usual messages on
// stderr) and fills what the sweep needs of it. False after the messages.
bool prepare_configuration(const std::string& path, SweepConfiguration& configuration) {
  auto params = std::make_unique<ParameterSet>();
  ConfigReadReport report;
  if (read_configuration(path.c_str(), *params, stderr, &report) == -1) {
    std::fprintf(stderr, "%s\n", cannot_open(path, system_error_text(errno).c_str()).c_str());
    return false;
  }
  if (!refuse_bad_configuration(path.c_str(), *params, report, stderr)) return false;
  configuration.name = configuration_name(path);
  const std::string rule = sweep_layout_problem(configuration.name, params->sArchResult);
  if (!rule.empty()) {
    std::fprintf(stderr, "%s\n", layout_refusal(path, rule).c_str());
    return false;
  }
  // The fingerprint covers the formula as a run normalises it.
  auto targets = std::make_unique<TargetTable>();
  fill_target_table(*targets, params->iXini, params->iXfin, params->sAmbiente);
  configuration.fingerprint = configuration_fingerprint(*params);
  std::error_code error;
  configuration.path = fs::absolute(path, error).lexically_normal().string();
  return true;
}

// "--name value" or "--name=value" at argv[i]; advances i past the value.
struct ArgumentReader {
  ArgumentReader(int count, char** arguments) : argc(count), argv(arguments) {}
  int argc;
  char** argv;
  int i = 2;
  std::string name;
  const char* value = nullptr;
  bool inline_value = false;

  bool next() {
    if (i >= argc) return false;
    const std::string arg = argv[i];
    name = arg;
    value = nullptr;
    inline_value = false;
    const size_t eq = arg.find('=');
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = argv[i] + eq + 1;
      inline_value = true;
    }
    ++i;
    return true;
  }
  const char* take() {
    if (inline_value) return value;
    if (i >= argc) return nullptr;
    return argv[i++];
  }
};

int run_sweep_command(int argc, char** argv) {
  SweepSettings settings;
  settings.out_dir = "sweep";
  settings.jobs = available_processors();
  std::vector<std::string> paths;
  bool has_seeds = false;
  ArgumentReader args(argc, argv);
  while (args.next()) {
    const std::string& name = args.name;
    if (name == "--help" && !args.inline_value) {
      std::fputs(kSweepUsage, stdout);
      return kExitHelp;
    } else if (name == "--progress" && !args.inline_value) {
      settings.progress = true;
    } else if (name == "--no-summary" && !args.inline_value) {
      settings.write_summary = false;
    } else if (name == "--seeds") {
      const char* v = args.take();
      std::string problem;
      if (v == nullptr || !parse_seed_list(v, settings.seeds, problem)) {
        usage_error(v == nullptr ? no_seeds() : problem);
        return kExitUsage;
      }
      has_seeds = true;
    } else if (name == "--jobs") {
      const char* v = args.take();
      uint64_t n = 0;
      if (!parse_unsigned(v, 4096, n) || n == 0) {
        usage_error(needs_value(name, v, "a number of runs at once from 1 to 4096"));
        return kExitUsage;
      }
      settings.jobs = static_cast<int>(n);
    } else if (name == "--out") {
      const char* v = args.take();
      if (v == nullptr || *v == '\0') {
        usage_error(needs_value(name, v, "a folder name"));
        return kExitUsage;
      }
      settings.out_dir = v;
    } else if (name == "--max-steps") {
      const char* v = args.take();
      if (!parse_unsigned(v, UINT64_MAX / 10, settings.max_steps) || settings.max_steps == 0) {
        usage_error(needs_value(name, v, "a positive decimal integer"));
        return kExitUsage;
      }
      settings.has_max_steps = true;
    } else if (name == "--max-seconds") {
      const char* v = args.take();
      if (!parse_seconds(v, settings.max_seconds)) {
        usage_error(
            needs_value(name, v, "a positive decimal number of seconds (such as 90 or 0.5)"));
        return kExitUsage;
      }
      settings.has_max_seconds = true;
      settings.max_seconds_text = v;
    } else if (name.rfind('-', 0) == 0 && name != "-") {
      usage_error(unknown_option(argv[args.i - 1]));
      return kExitUsage;
    } else {
      paths.push_back(name);
    }
  }
  if (!has_seeds) {
    usage_error(no_seeds());
    return kExitUsage;
  }
  if (paths.empty()) paths.push_back(kConfigFileName);
  bool refused = false;
  for (const std::string& path : paths) {
    SweepConfiguration configuration;
    if (!prepare_configuration(path, configuration)) {
      refused = true;
      continue;
    }
    for (size_t k = 0; k < settings.configurations.size(); ++k) {
      if (settings.configurations[k].name == configuration.name) {
        std::fprintf(stderr, "%s\n", same_name(paths[k], path, configuration.name).c_str());
        return kExitUsage;
      }
    }
    settings.configurations.push_back(configuration);
  }
  if (refused) return kExitFinished;
  settings.program = own_executable();
  settings.progress_terminal = settings.progress && isatty(fileno(stderr)) == 1;
  switch (run_sweep(settings, stdout, stderr)) {
    case SweepResult::all_complete:
      return 0;
    case SweepResult::some_stopped:
      return kExitStopped;
    case SweepResult::output_unusable:
    case SweepResult::folder_refused:
      return kExitUsage;
    case SweepResult::run_failed:
    case SweepResult::summary_damaged:
      return kExitRunFailed;
    case SweepResult::interrupted:
      return kExitInterrupted;
    case SweepResult::terminated:
      return kExitTerminated;
    case SweepResult::summary_unwritten:
      return kExitWriteFailed;
  }
  return kExitRunFailed;
}

int run_summarize_command(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[2], "--help") == 0) {
    std::fputs(kSummarizeUsage, stdout);
    return kExitHelp;
  }
  if (argc != 3 || argv[2][0] == '-') {
    std::fputs(kSummarizeUsage, stderr);
    return kExitUsage;
  }
  const std::string dir = argv[2];
  std::error_code error;
  if (!fs::is_directory(dir, error)) {
    std::fprintf(stderr, "%s\n", not_a_folder(dir).c_str());
    return kExitUsage;
  }
  switch (summarize_folder(dir, stdout, stderr)) {
    case SummarizeResult::ok:
      return 0;
    case SummarizeResult::no_runs:
      return kExitUsage;
    case SummarizeResult::damaged:
      return kExitRunFailed;
    case SummarizeResult::unwritten:
      return kExitWriteFailed;
  }
  return kExitRunFailed;
}

}  // namespace

bool is_experiment_command(const char* name) {
  return std::strcmp(name, "sweep") == 0 || std::strcmp(name, "summarize") == 0;
}

int run_experiment_command(int argc, char** argv) {
  if (std::strcmp(argv[1], "sweep") == 0) return run_sweep_command(argc, argv);
  return run_summarize_command(argc, argv);
}

}  // namespace ondara
