#include "driver/experiment_command.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "config/config_check.h"
#include "config/config_reader.h"
#include "config/config_writer.h"
#include "config/configuration_fingerprint.h"
#include "config/parameter_keys.h"
#include "driver/options.h"
#include "driver/program.h"
#include "driver/standard_output.h"
#include "experiment/compare.h"
#include "experiment/run_folder.h"
#include "experiment/seed_list.h"
#include "experiment/sweep.h"
#include "experiment/variant.h"
#include "files/file_bytes.h"
#include "files/file_error.h"
#include "message/message.h"
#include "search/target_table.h"

namespace ondara {

namespace fs = std::filesystem;

namespace {

// The messages of this file.
constexpr const char* kSweepUsage = message_id(
    "Uso: ondara16 sweep --seeds LISTA [--jobs N] [--out CARPETA] [--max-steps K]\n"
    "                    [--max-seconds T] [--progress] [--no-summary]\n"
    "                    [--set CLAVE=V1,V2,...]... [CONFIG...]\n"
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
    "  --set CLAVE=V1,V2,...  una variante por valor de CLAVE en cada CONFIG; varios\n"
    "                   --set dan cada combinaci\xF3n, y CLAVE:CLAVE2=V1:W1,V2:W2 var\xED"
    "a\n"
    "                   dos claves juntas. Cada variante se llama\n"
    "                   <CONFIG sin extensi\xF3n>+CLAVE=V+CLAVE2=W y se comprueba como\n"
    "                   un archivo de configuraci\xF3n\n"
    "\n"
    "Cada carpeta CARPETA/<configuraci\xF3n>/ guarda la configuraci\xF3n de sus\n"
    "ejecuciones en configuration.ini. Con m\xE1s de una configuraci\xF3n, el barrido\n"
    "termina con la comparaci\xF3n de ondara16 compare CARPETA.\n"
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
    "Uso: ondara16 summarize CARPETA [--targets LISTA] [--budgets LISTA]\n"
    "\n"
    "Lee las ejecuciones de CARPETA/<configuraci\xF3n>/seed-<N>/log.jsonl, escribe\n"
    "CARPETA/summary.csv y CARPETA/summary.json y muestra una tabla; escribe tambi\xE9n\n"
    "CARPETA/fixed_target.csv (cu\xE1ntas ejecuciones llevaron su peor error de fase\n"
    "hasta cada objetivo, y su ERT) y CARPETA/fixed_budget.csv (el peor error tras\n"
    "cada presupuesto de pasos).\n"
    "\n"
    "  --targets LISTA  los objetivos de error, como 5,10,50 (por omisi\xF3n\n"
    "                   fMaximoError por 1, 2, 5, 10 y 100)\n"
    "  --budgets LISTA  los presupuestos de pasos, como 1000,50000 (por omisi\xF3n\n"
    "                   las potencias de diez desde 1000 hasta la ejecuci\xF3n m\xE1s\n"
    "                   larga)\n"
    "\n"
    "C\xF3"
    "digos de salida: 0 escrito, 2 error de uso o ninguna ejecuci\xF3n en CARPETA,\n"
    "  3 escrito sin alguna ejecuci\xF3n sin terminar, o sin ninguna, 4 salida no\n"
    "  escrita, 9 un registro da\xF1"
    "ado.\n");
constexpr const char* kCompareUsage = message_id(
    "Uso: ondara16 compare CARPETA [--baseline NOMBRE] [--alpha A]\n"
    "\n"
    "Compara cada configuraci\xF3n de CARPETA con la base: la diferencia de tasas de\n"
    "\xE9xito (intervalo de Newcombe, prueba exacta de Fisher), la raz\xF3n de ERT\n"
    "(intervalo bootstrap) y los pasos hasta completar como tiempos censurados\n"
    "(prueba log-rank con el ajuste de Holm, raz\xF3n de riesgos de Peto). Escribe\n"
    "CARPETA/compare.csv y CARPETA/compare.json y muestra una l\xEDnea por\n"
    "comparaci\xF3n con el veredicto; si no se distinguen, da las semillas por\n"
    "configuraci\xF3n que dar\xED"
    "an una potencia del 80 por ciento (una cifra de\n"
    "planificaci\xF3n).\n"
    "\n"
    "  --baseline NOMBRE  la configuraci\xF3n base (por omisi\xF3n la que no es una\n"
    "                   variante, o si no la primera por orden de nombre)\n"
    "  --alpha A        el nivel de significaci\xF3n, entre 0 y 1 (por omisi\xF3n 0.05)\n"
    "\n"
    "C\xF3"
    "digos de salida: 0 escrito, 2 error de uso, ninguna ejecuci\xF3n o una sola\n"
    "  configuraci\xF3n en CARPETA, 4 salida no escrita, 9 un registro da\xF1"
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
constexpr const char* kTargetsRule =
    message_id("una lista de n\xFAmeros positivos separados por comas, como 5,10,50");
constexpr const char* kBudgetsRule =
    message_id("una lista de enteros positivos de pasos separados por comas, como 1000,50000");
constexpr const char* kBaselineRule = message_id("el nombre de una configuraci\xF3n");
constexpr const char* kAlphaRule =
    message_id("un n\xFAmero decimal entre 0 y 1 (sin incluirlos), como 0.05");
constexpr const char* kSetRule = message_id("CLAVE=V1,V2,... (o CLAVE:CLAVE2=V1:W1,...)");
std::string set_twice(const char* key) {
  return format_message(translate("--set: la clave %s est\xE1 en dos --set"), key);
}
// A usage error of a command as a whole line: what is wrong, and where
// help is.
std::string command_refusal(const std::string& what, const char* command) {
  return format_message(translate("ondara16: %s (pruebe ondara16 %s --help)\n"), what.c_str(),
                        command);
}
std::string reads_as_variant(const std::string& name) {
  return format_message(translate("el nombre de la configuraci\xF3n '%s' se lee como el de una "
                                  "variante (<nombre>+CLAVE=V); d\xE9 otro nombre al archivo"),
                        name.c_str());
}
std::string no_seeds() {
  return translate("sweep necesita --seeds LISTA, como --seeds 1-30");
}
std::string cannot_open(const std::string& path, int error_number) {
  return format_message(translate("ondara16 sweep: no se puede abrir la configuraci\xF3n '%s': %s"),
                        shown_name(path).c_str(),
                        configuration_open_reason(path.c_str(), error_number).c_str());
}
std::string layout_refusal(const std::string& path, const std::string& rule) {
  return shown_name(path) + ": " + rule;
}
std::string same_name(const std::string& a, const std::string& b, const std::string& name) {
  return format_message(
      translate("ondara16 sweep: '%s' y '%s' compartir\xED"
                "an las carpetas de ejecuciones '%s'; d\xE9 nombres distintos a los archivos de "
                "configuraci\xF3n"),
      shown_name(a).c_str(), shown_name(b).c_str(), shown_name(name).c_str());
}
std::string not_a_folder(const std::string& dir, const char* command) {
  return format_message(translate("ondara16 %s: '%s' no es una carpeta"), command,
                        shown_name(dir).c_str());
}

std::string jobs_lowered(int jobs, size_t room, uint64_t files) {
  return format_message(
      translate("ondara16 sweep: %d ejecuciones a la vez se reducen a %zu: el l\xEDmite de "
                "archivos abiertos (ulimit -n) es %llu, y cada ejecuci\xF3n a la vez ocupa %llu "
                "adem\xE1s de los %llu del barrido"),
      jobs, room, static_cast<unsigned long long>(files),
      static_cast<unsigned long long>(kSweepFilesPerRun),
      static_cast<unsigned long long>(kSweepFilesBesides));
}
std::string too_few_files(uint64_t files) {
  return format_message(
      translate("ondara16 sweep: el l\xEDmite de archivos abiertos (ulimit -n) es %llu; un barrido "
                "necesita al menos %llu; no se ha ejecutado nada"),
      static_cast<unsigned long long>(files),
      static_cast<unsigned long long>(kSweepFilesBesides) +
          static_cast<unsigned long long>(kSweepFilesPerRun));
}

// The number of processors this process may run on.
int available_processors() {
  cpu_set_t set;
  // The affinity mask comes first because a process confined to, say, 2 of 16 processors should
  // start 2 runs at a time, not 16. The call fails when the kernel's mask is larger than a
  // cpu_set_t, hence the fallback below.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  // Counts the processors online in the whole system, whatever this process may use; sysconf gives
  // -1 when it cannot tell, and then one job is the default.
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

// The executable that runs each search: this program itself.
std::string own_executable() {
  std::error_code error;
  const fs::path path = fs::read_symlink("/proc/self/exe", error);
  // A link that cannot be read is no error here: the link's own path is returned instead, and it
  // can be executed as it stands.
  return error ? std::string("/proc/self/exe") : path.string();
}

// The bytes of a configuration as the sweep keeps them: the file itself
// when it is a regular file that still holds what was read, else (a pipe,
// which cannot be read twice) the values written in the reader's format.
std::string configuration_bytes(const std::string& path, const ParameterSet& params) {
  std::error_code error;
  std::string bytes;
  if (fs::is_regular_file(path, error) &&
      read_input_file(path.c_str(), false, kMaxConfigurationBytes, bytes).empty()) {
    auto again = std::make_unique<ParameterSet>();
    ConfigReadReport report;
    if (read_text_configuration(bytes, *again, report) &&
        configuration_fingerprint(*again) == configuration_fingerprint(params)) {
      return bytes;
    }
  }
  return configuration_file_text(configuration_value_texts(params));
}

// The configuration of one variant: the base file's bytes with one line
// "KEY = V ;" per override after them (the reader keeps the last value of a
// key), read and checked as a run reads and checks a file, its messages
// after the variant's name. False after the messages.
bool prepare_variant(const std::string& stem, const std::string& base_bytes,
                     const VariantOverrides& overrides, const std::string& out_dir,
                     SweepConfiguration& configuration) {
  std::string text = base_bytes;
  if (!text.empty() && text.back() != '\n') text += '\n';
  for (const auto& [key, value] : overrides) {
    text += std::string(kParameterKeys[key].name) + " = " + value + " ;\n";
  }
  configuration.name = variant_name(stem, overrides);
  auto params = std::make_unique<ParameterSet>();
  ConfigReadReport report;
  if (!read_text_configuration(text, *params, report)) {
    std::fprintf(stderr,
                 translate("ondara16 %s: el archivo de configuraci\xF3n '%s' tiene m\xE1s de %zu "
                           "bytes; no se ha hecho nada\n"),
                 "sweep", configuration.name.c_str(), kMaxConfigurationBytes);
    return false;
  }
  if (!refuse_bad_configuration(configuration.name.c_str(), *params, report, stderr)) return false;
  const std::string rule = sweep_layout_problem(configuration.name, params->sArchResult);
  if (!rule.empty()) {
    std::fprintf(stderr, "%s\n", layout_refusal(configuration.name, rule).c_str());
    return false;
  }
  auto targets = std::make_unique<TargetTable>();
  fill_target_table(*targets, params->iXini, params->iXfin, params->sAmbiente);
  configuration.fingerprint = configuration_fingerprint(*params);
  configuration.values = configuration_values(*params);
  std::error_code error;
  configuration.path = (fs::absolute(out_dir, error) / configuration.name / kConfigurationCopyName)
                           .lexically_normal()
                           .string();
  configuration.given_path = configuration.path;
  configuration.file_text = text;
  configuration.runs_from_copy = true;
  return true;
}

// Reads one configuration file as a run would and fills what the sweep
// needs of it, or of each of its variants when combinations holds any
// override (a variant's values are checked in its own file, so the base
// alone is not checked then). The usual messages on stderr; false after
// them.
bool prepare_configurations(const std::string& path,
                            const std::vector<VariantOverrides>& combinations,
                            const std::string& out_dir, std::vector<SweepConfiguration>& prepared) {
  auto params = std::make_unique<ParameterSet>();
  ConfigReadReport report;
  std::error_code error;
  SweepConfiguration configuration;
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
  const std::string bytes = configuration_bytes(path, *params);
  const std::string stem = configuration_name(path);
  if (!combinations.empty() && !combinations.front().empty()) {
    bool all = true;
    for (const VariantOverrides& overrides : combinations) {
      SweepConfiguration variant;
      if (prepare_variant(stem, bytes, overrides, out_dir, variant)) {
        prepared.push_back(variant);
      } else {
        all = false;
      }
    }
    return all;
  }
  if (!refuse_bad_configuration(path.c_str(), *params, report, stderr)) return false;
  // A name that reads as a variant's would be taken for one by compare and
  // the summary, with values it never set.
  std::string variant_stem;
  VariantOverrides overrides;
  if (parse_variant_name(stem, variant_stem, overrides)) {
    std::fprintf(stderr, "%s\n", layout_refusal(path, reads_as_variant(stem)).c_str());
    return false;
  }
  configuration.name = stem;
  const std::string rule = sweep_layout_problem(configuration.name, params->sArchResult);
  if (!rule.empty()) {
    std::fprintf(stderr, "%s\n", layout_refusal(path, rule).c_str());
    return false;
  }
  configuration.file_text = bytes;
  // The fingerprint covers the formula as a run normalises it.
  auto targets = std::make_unique<TargetTable>();
  fill_target_table(*targets, params->iXini, params->iXfin, params->sAmbiente);
  configuration.fingerprint = configuration_fingerprint(*params);
  configuration.values = configuration_values(*params);
  configuration.given_path = path;
  prepared.push_back(configuration);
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
  std::vector<VariantAxis> axes;   // the --set options, in order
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
    // Each --set is an axis of its own, so it may be given many times; a
    // key may be in one of them only.
    {"--set", true,
     [](const char* v, SweepLine& line, std::string& refusal) {
       VariantAxis axis;
       std::string problem;
       if (v == nullptr || !parse_variant_axis(v, axis, problem)) {
         refusal = sweep_refusal(v == nullptr ? needs_value("--set", v, kSetRule) : problem);
         return false;
       }
       for (const VariantAxis& earlier : line.axes) {
         for (const int key : axis.keys) {
           if (std::find(earlier.keys.begin(), earlier.keys.end(), key) != earlier.keys.end()) {
             refusal = sweep_refusal(set_twice(kParameterKeys[key].name));
             return false;
           }
         }
       }
       line.axes.push_back(axis);
       return true;
     },
     "", nullptr, nullptr, true},
};
// The configurations come anywhere among the options.
const CommandLine<SweepLine> kSweepLine = {"ondara16 sweep", kSweepRules,
                                           sizeof kSweepRules / sizeof kSweepRules[0],
                                           [](const char* word, SweepLine& line, std::string&) {
                                             line.paths.emplace_back(word);
                                             return true;
                                           }};

// Lowers the runs at a time to what the limit of open files (ulimit -n)
// leaves room for, with a note, so that a run is never refused for want of
// a descriptor (its folder's lock, its marker); false after the message when
// the limit leaves room for none.
bool fit_jobs_to_file_limit(SweepSettings& settings) {
  struct rlimit limit = {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  const uint64_t files = static_cast<uint64_t>(limit.rlim_cur);
  const size_t room = jobs_within_file_limit(files);
  if (room == 0) {
    std::fprintf(stderr, "%s\n", too_few_files(files).c_str());
    return false;
  }
  if (static_cast<size_t>(settings.jobs) <= room) return true;
  std::fprintf(stderr, "%s\n", jobs_lowered(settings.jobs, room, files).c_str());
  settings.jobs = static_cast<int>(room);
  return true;
}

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
  // Every configuration and variant is read and checked before anything
  // runs: one refused refuses the sweep.
  const std::vector<VariantOverrides> combinations = variant_combinations(line.axes);
  bool refused = false;
  std::vector<std::string> sources;  // the file of each configuration, for messages
  for (const std::string& path : paths) {
    std::vector<SweepConfiguration> prepared;
    if (!prepare_configurations(path, combinations, settings.out_dir, prepared)) refused = true;
    for (const SweepConfiguration& configuration : prepared) {
      for (size_t k = 0; k < settings.configurations.size(); ++k) {
        if (settings.configurations[k].name == configuration.name) {
          std::fprintf(stderr, "%s\n", same_name(sources[k], path, configuration.name).c_str());
          return kExitUsage;
        }
      }
      settings.configurations.push_back(configuration);
      sources.push_back(path);
    }
  }
  if (refused) return kExitFinished;
  if (!fit_jobs_to_file_limit(settings)) return kExitUsage;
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

// A list of positive finite decimal numbers separated by commas (as 5,10,
// 2.5e1), ascending as given; false for anything else.
bool parse_number_list(const char* text, std::vector<double>& values) {
  values.clear();
  if (text == nullptr || *text == '\0') return false;
  std::string item;
  for (const char* c = text;; ++c) {
    if (*c != ',' && *c != '\0') {
      item += *c;
      continue;
    }
    char* end = nullptr;
    const double v = std::strtod(item.c_str(), &end);
    if (item.empty() || *end != '\0' || !(v > 0.0) || !std::isfinite(v) ||
        item.find_first_not_of("0123456789.eE+-") != std::string::npos)
      return false;
    values.push_back(v);
    item.clear();
    if (*c == '\0') return true;
  }
}

// A list of positive whole numbers of steps separated by commas.
bool parse_step_list(const char* text, std::vector<uint64_t>& values) {
  values.clear();
  if (text == nullptr || *text == '\0') return false;
  std::string item;
  for (const char* c = text;; ++c) {
    if (*c != ',' && *c != '\0') {
      item += *c;
      continue;
    }
    uint64_t v = 0;
    if (!parse_unsigned(item.c_str(), UINT64_MAX / 10, v) || v == 0) return false;
    values.push_back(v);
    item.clear();
    if (*c == '\0') return true;
  }
}

// A level of significance: a decimal number strictly between 0 and 1.
bool parse_alpha(const char* text, double& alpha) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (*end != '\0' || !(v > 0.0 && v < 1.0) ||
      std::string(text).find_first_not_of("0123456789.eE-") != std::string::npos)
    return false;
  alpha = v;
  return true;
}

// The folder operand of summarize and compare: exactly one, an existing
// folder; false after the message (usage on stderr, or not a folder).
bool folder_operand(const std::vector<std::string>& operands, const char* usage,
                    const char* command, std::string& dir) {
  if (operands.size() != 1) {
    std::fputs(translate(usage), stderr);
    return false;
  }
  dir = operands.front();
  std::error_code error;
  if (!fs::is_directory(dir, error)) {
    std::fprintf(stderr, "%s\n", not_a_folder(dir, command).c_str());
    return false;
  }
  return true;
}

// What the command line of summarize gives.
struct SummarizeLine {
  std::vector<std::string> folders;
  AnytimeSettings anytime;
  bool help = false;
};

const OptionRule<SummarizeLine> kSummarizeRules[] = {
    {"--help", false,
     [](const char*, SummarizeLine& line, std::string&) {
       line.help = true;
       return true;
     },
     ""},
    {"--targets", true,
     [](const char* v, SummarizeLine& line, std::string& refusal) {
       if (parse_number_list(v, line.anytime.targets)) return true;
       refusal = command_refusal(needs_value("--targets", v, kTargetsRule), "summarize");
       return false;
     },
     ""},
    {"--budgets", true,
     [](const char* v, SummarizeLine& line, std::string& refusal) {
       if (parse_step_list(v, line.anytime.budgets)) return true;
       refusal = command_refusal(needs_value("--budgets", v, kBudgetsRule), "summarize");
       return false;
     },
     ""},
};
const CommandLine<SummarizeLine> kSummarizeLine = {
    "ondara16 summarize", kSummarizeRules, sizeof kSummarizeRules / sizeof kSummarizeRules[0],
    [](const char* word, SummarizeLine& line, std::string&) {
      line.folders.emplace_back(word);
      return true;
    }};

// ondara16 summarize DIR [--targets LIST] [--budgets LIST]: exactly one
// folder (the usage on stderr for none or more); returns the exit code.
int run_summarize_command(int argc, char** argv) {
  SummarizeLine line;
  if (parse_command_line(kSummarizeLine, 2, argc, argv, line, stderr) != ParseResult::ok)
    return kExitUsage;
  if (line.help) {
    std::fputs(translate(kSummarizeUsage), stdout);
    return standard_output_written("summarize", stdout, stderr) ? kExitHelp : kExitWriteFailed;
  }
  std::string dir;
  if (!folder_operand(line.folders, kSummarizeUsage, "summarize", dir)) return kExitUsage;
  switch (summarize_folder(dir, stdout, stderr, line.anytime)) {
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

// What the command line of compare gives.
struct CompareLine {
  std::vector<std::string> folders;
  std::string baseline;  // empty: the default
  double alpha = kDefaultAlpha;
  bool help = false;
};

const OptionRule<CompareLine> kCompareRules[] = {
    {"--help", false,
     [](const char*, CompareLine& line, std::string&) {
       line.help = true;
       return true;
     },
     ""},
    {"--baseline", true,
     [](const char* v, CompareLine& line, std::string& refusal) {
       if (v != nullptr && *v != '\0') {
         line.baseline = v;
         return true;
       }
       refusal = command_refusal(needs_value("--baseline", v, kBaselineRule), "compare");
       return false;
     },
     ""},
    {"--alpha", true,
     [](const char* v, CompareLine& line, std::string& refusal) {
       if (parse_alpha(v, line.alpha)) return true;
       refusal = command_refusal(needs_value("--alpha", v, kAlphaRule), "compare");
       return false;
     },
     ""},
};
const CommandLine<CompareLine> kCompareLine = {
    "ondara16 compare", kCompareRules, sizeof kCompareRules / sizeof kCompareRules[0],
    [](const char* word, CompareLine& line, std::string&) {
      line.folders.emplace_back(word);
      return true;
    }};

// ondara16 compare DIR [--baseline NAME] [--alpha A]; returns the exit
// code.
int run_compare_command(int argc, char** argv) {
  CompareLine line;
  if (parse_command_line(kCompareLine, 2, argc, argv, line, stderr) != ParseResult::ok)
    return kExitUsage;
  if (line.help) {
    std::fputs(translate(kCompareUsage), stdout);
    return standard_output_written("compare", stdout, stderr) ? kExitHelp : kExitWriteFailed;
  }
  std::string dir;
  if (!folder_operand(line.folders, kCompareUsage, "compare", dir)) return kExitUsage;
  switch (compare_folder(dir, line.baseline, line.alpha, stdout, stderr)) {
    case CompareResult::ok:
      return 0;
    case CompareResult::no_runs:
    case CompareResult::one_configuration:
    case CompareResult::no_baseline:
      return kExitUsage;
    case CompareResult::damaged:
      return kExitRunFailed;
    case CompareResult::unwritten:
      return kExitWriteFailed;
  }
  return kExitRunFailed;
}

}  // namespace

bool is_experiment_command(const char* name) {
  return std::strcmp(name, "sweep") == 0 || std::strcmp(name, "summarize") == 0 ||
         std::strcmp(name, "compare") == 0;
}

int run_experiment_command(int argc, char** argv) {
  start_messages(message_catalog_folder());
  // A write past a file-size limit (a marker, a summary, a tidied log) fails
  // with EFBIG and is reported, instead of the signal ending the sweep
  // without a word while its runs go on.
  std::signal(SIGXFSZ, SIG_IGN);
  if (std::strcmp(argv[1], "sweep") == 0) return run_sweep_command(argc, argv);
  if (std::strcmp(argv[1], "compare") == 0) return run_compare_command(argc, argv);
  return run_summarize_command(argc, argv);
}

}  // namespace ondara
