#include "driver/experiment_command.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "config/config_check.h"
#include "config/config_reader.h"
#include "config/configuration_fingerprint.h"
#include "driver/options.h"
#include "driver/program.h"
#include "driver/standard_output.h"
#include "experiment/run_folder.h"
#include "experiment/seed_list.h"
#include "experiment/sweep.h"
#include "files/file_error.h"
#include "message/message.h"
#include "search/target_table.h"

namespace ondara {

namespace fs = std::filesystem;

namespace {

// The messages of this file.
constexpr const char* kSweepUsage = message_id(
    "Uso: ondara16 sweep --seeds LISTA [--jobs N] [--out CARPETA] [--max-steps K]\n"
    "                    [--max-seconds T] [--progress] [--no-summary] [CONFIG...]\n"
    "\n"
    "Ejecuta cada semilla de LISTA (como 1-30, 1,5,9 o 1-10,20-29) de cada archivo de\n"
    "configuraci\xF3n CONFIG (por omisi\xF3n Ondara16.ini), N a la vez (por omisi\xF3n: los\n"
    "procesadores), cada una en CARPETA/<CONFIG sin extensi\xF3n>/seed-<N>/ (CARPETA por\n"
    "omisi\xF3n: sweep); despu\xE9s escribe CARPETA/summary.csv y CARPETA/summary.json y\n"
    "muestra una tabla. Iniciado de nuevo, conserva las ejecuciones terminadas y\n"
    "contin\xFA"
    "a las dem\xE1s.\n"
    "\n"
    "  --max-steps K, --max-seconds T  el presupuesto de cada ejecuci\xF3n\n"
    "  --progress       ejecuciones hechas y en curso, y el tiempo restante, en la\n"
    "                   salida de errores\n"
    "  --no-summary     no escribe el resumen (para una parte de un barrido ejecutada\n"
    "                   en otro lugar)\n"
    "\n"
    "C\xF3"
    "digos de salida: 0 todas las ejecuciones completas, 1 una configuraci\xF3n\n"
    "  rechazada, 2 error de uso o una carpeta de ejecuci\xF3n rechazada, 3 alguna\n"
    "  ejecuci\xF3n detenida por su presupuesto, 4 salida no escrita, 9 una ejecuci\xF3n\n"
    "  fallida o un registro da\xF1"
    "ado, 129/130/143 el barrido o una ejecuci\xF3n detenidos\n"
    "  por SIGHUP/SIGINT/SIGTERM (la misma orden contin\xFA"
    "a).\n");
constexpr const char* kSummarizeUsage = message_id(
    "Uso: ondara16 summarize CARPETA\n"
    "\n"
    "Lee las ejecuciones de CARPETA/<configuraci\xF3n>/seed-<N>/log.jsonl, escribe\n"
    "CARPETA/summary.csv y CARPETA/summary.json y muestra una tabla.\n"
    "\n"
    "C\xF3"
    "digos de salida: 0 escrito, 2 error de uso o ninguna ejecuci\xF3n en CARPETA,\n"
    "  3 escrito sin alguna ejecuci\xF3n sin terminar, o sin ninguna, 4 salida no\n"
    "  escrita, 9 un registro da\xF1"
    "ado.\n");
std::string needs_value(const std::string& option, const char* value, const char* rule) {
  return format_message(translate("%s necesita %s; se recibi\xF3 '%s'"), option.c_str(),
                        translate(rule), value ? value : "");
}
constexpr const char* kJobsRule = message_id("un n\xFAmero de ejecuciones a la vez de 1 a 4096");
constexpr const char* kFolderRule = message_id("un nombre de carpeta");
constexpr const char* kStepsRule = message_id("un entero decimal positivo");
constexpr const char* kSecondsRule =
    message_id("un n\xFAmero decimal positivo de segundos hasta 1000000000 (como 90 o 0.5)");
std::string no_seeds() {
  return translate("sweep necesita --seeds LISTA, como --seeds 1-30");
}
std::string cannot_open(const std::string& path, int error_number) {
  return format_message(translate("ondara16 sweep: no se puede abrir la configuraci\xF3n '%s': %s"),
                        path.c_str(),
                        configuration_open_reason(path.c_str(), error_number).c_str());
}
std::string layout_refusal(const std::string& path, const std::string& rule) {
  return path + ": " + rule;
}
std::string same_name(const std::string& a, const std::string& b, const std::string& name) {
  return format_message(
      translate("ondara16 sweep: '%s' y '%s' compartir\xED"
                "an las carpetas de ejecuciones '%s'; d\xE9 nombres distintos a los archivos de "
                "configuraci\xF3n"),
      a.c_str(), b.c_str(), name.c_str());
}
std::string not_a_folder(const std::string& dir) {
  return format_message(translate("ondara16 summarize: '%s' no es una carpeta"), dir.c_str());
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
  std::error_code error;
  configuration.path = fs::absolute(path, error).lexically_normal().string();
  configuration.stamp = file_stamp(configuration.path);
  // No reader message: it names Ondara16.ini whatever file was given.
  const int read = read_configuration(path.c_str(), *params, nullptr, &report);
  if (read == kConfigUnopenable) {
    std::fprintf(stderr, "%s\n", cannot_open(path, errno).c_str());
    return false;
  }
  if (read == kConfigTooLarge) {
    std::fprintf(stderr,
                 translate("ondara16 %s: el archivo de configuraci\xF3n '%s' tiene m\xE1s de %zu "
                           "bytes; no se ha hecho nada\n"),
                 "sweep", path.c_str(), kMaxConfigurationBytes);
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
  configuration.values = configuration_values(*params);
  configuration.given_path = path;
  return true;
}

// The fingerprint of the configuration's file as it is now, read as
// prepare_configuration reads it, without a message; false when it cannot
// be read or is refused now.
bool fingerprint_now(const SweepConfiguration& configuration, uint64_t& fingerprint) {
  auto params = std::make_unique<ParameterSet>();
  ConfigReadReport report;
  if (read_configuration(configuration.path.c_str(), *params, nullptr, &report) != kConfigRead)
    return false;
  std::vector<std::string> problems;
  if (!check_configuration(*params, report, problems, configuration.path.c_str(), nullptr))
    return false;
  auto targets = std::make_unique<TargetTable>();
  fill_target_table(*targets, params->iXini, params->iXfin, params->sAmbiente);
  fingerprint = configuration_fingerprint(*params);
  return true;
}

// What the command line of sweep gives.
struct SweepLine {
  SweepSettings settings;
  std::vector<std::string> paths;  // the configurations, in order
  bool has_seeds = false;
  bool help = false;
};

// A usage error of sweep as a whole line: what is wrong, and where help is.
std::string sweep_refusal(const std::string& what) {
  return format_message(translate("ondara16: %s (pruebe ondara16 sweep --help)\n"), what.c_str());
}

// The options of sweep; each refusal names the option, the rule and the
// value (needs_value), or the seed list's own problem.
const OptionRule<SweepLine> kSweepRules[] = {
    {"--help", false,
     [](const char*, SweepLine& line, std::string&) {
       line.help = true;
       return true;
     },
     ""},
    {"--progress", false,
     [](const char*, SweepLine& line, std::string&) {
       line.settings.progress = true;
       return true;
     },
     ""},
    {"--no-summary", false,
     [](const char*, SweepLine& line, std::string&) {
       line.settings.write_summary = false;
       return true;
     },
     ""},
    {"--seeds", true,
     [](const char* v, SweepLine& line, std::string& refusal) {
       std::string problem;
       if (v == nullptr || !parse_seed_list(v, line.settings.seeds, problem)) {
         refusal = sweep_refusal(v == nullptr ? no_seeds() : problem);
         return false;
       }
       line.has_seeds = true;
       return true;
     },
     ""},
    {"--jobs", true,
     [](const char* v, SweepLine& line, std::string& refusal) {
       uint64_t n = 0;
       if (!parse_unsigned(v, 4096, n) || n == 0) {
         refusal = sweep_refusal(needs_value("--jobs", v, kJobsRule));
         return false;
       }
       line.settings.jobs = static_cast<int>(n);
       return true;
     },
     ""},
    {"--out", true,
     [](const char* v, SweepLine& line, std::string& refusal) {
       if (v == nullptr || *v == '\0') {
         refusal = sweep_refusal(needs_value("--out", v, kFolderRule));
         return false;
       }
       line.settings.out_dir = v;
       return true;
     },
     ""},
    {"--max-steps", true,
     [](const char* v, SweepLine& line, std::string& refusal) {
       SweepSettings& settings = line.settings;
       if (!parse_unsigned(v, UINT64_MAX / 10, settings.max_steps) || settings.max_steps == 0) {
         refusal = sweep_refusal(needs_value("--max-steps", v, kStepsRule));
         return false;
       }
       settings.has_max_steps = true;
       return true;
     },
     ""},
    {"--max-seconds", true,
     [](const char* v, SweepLine& line, std::string& refusal) {
       SweepSettings& settings = line.settings;
       if (!parse_seconds(v, settings.max_seconds)) {
         refusal = sweep_refusal(needs_value("--max-seconds", v, kSecondsRule));
         return false;
       }
       settings.has_max_seconds = true;
       settings.max_seconds_text = v;
       return true;
     },
     ""},
};
// The configurations come anywhere among the options.
const CommandLine<SweepLine> kSweepLine = {"ondara16 sweep", kSweepRules,
                                           sizeof kSweepRules / sizeof kSweepRules[0],
                                           [](const char* word, SweepLine& line, std::string&) {
                                             line.paths.emplace_back(word);
                                             return true;
                                           }};

// ondara16 sweep: the options (anywhere among the configuration files), the
// configurations read and checked, then the sweep; returns the exit code.
int run_sweep_command(int argc, char** argv) {
  SweepLine line;
  line.settings.out_dir = "sweep";
  line.settings.jobs = available_processors();
  if (parse_command_line(kSweepLine, 2, argc, argv, line, stderr) != ParseResult::ok)
    return kExitUsage;
  if (line.help) {
    std::fputs(translate(kSweepUsage), stdout);
    return standard_output_written("sweep", stdout, stderr) ? kExitHelp : kExitWriteFailed;
  }
  SweepSettings& settings = line.settings;
  std::vector<std::string>& paths = line.paths;
  if (!line.has_seeds) {
    std::fputs(sweep_refusal(no_seeds()).c_str(), stderr);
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
  settings.fingerprint_now = fingerprint_now;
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
    case SweepResult::hung_up:
      return kExitHungUp;
    case SweepResult::summary_unwritten:
      return kExitWriteFailed;
  }
  return kExitRunFailed;
}

// What the command line of summarize gives.
struct SummarizeLine {
  std::vector<std::string> folders;
  bool help = false;
};

const OptionRule<SummarizeLine> kSummarizeRules[] = {
    {"--help", false,
     [](const char*, SummarizeLine& line, std::string&) {
       line.help = true;
       return true;
     },
     ""},
};
const CommandLine<SummarizeLine> kSummarizeLine = {
    "ondara16 summarize", kSummarizeRules, 1,
    [](const char* word, SummarizeLine& line, std::string&) {
      line.folders.emplace_back(word);
      return true;
    }};

// ondara16 summarize DIR: exactly one folder (the usage on stderr for none or
// more); returns the exit code.
int run_summarize_command(int argc, char** argv) {
  SummarizeLine line;
  if (parse_command_line(kSummarizeLine, 2, argc, argv, line, stderr) != ParseResult::ok)
    return kExitUsage;
  if (line.help) {
    std::fputs(translate(kSummarizeUsage), stdout);
    return standard_output_written("summarize", stdout, stderr) ? kExitHelp : kExitWriteFailed;
  }
  if (line.folders.size() != 1) {
    std::fputs(translate(kSummarizeUsage), stderr);
    return kExitUsage;
  }
  const std::string& dir = line.folders[0];
  std::error_code error;
  if (!fs::is_directory(dir, error)) {
    std::fprintf(stderr, "%s\n", not_a_folder(dir).c_str());
    return kExitUsage;
  }
  switch (summarize_folder(dir, stdout, stderr)) {
    case SummarizeResult::ok:
      return 0;
    case SummarizeResult::incomplete:
      return kExitStopped;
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
  start_messages(message_catalog_folder());
  // A write past a file-size limit (a marker, a summary, a tidied log) fails
  // with EFBIG and is reported, instead of the signal ending the sweep
  // without a word while its runs go on.
  std::signal(SIGXFSZ, SIG_IGN);
  if (std::strcmp(argv[1], "sweep") == 0) return run_sweep_command(argc, argv);
  return run_summarize_command(argc, argv);
}

}  // namespace ondara
