#include "driver/readback_command.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "checkpoint/checkpoint_file.h"
#include "config/config_check.h"
#include "config/config_reader.h"
#include "config/parameter_set.h"
#include "driver/exit_codes.h"
#include "driver/options.h"
#include "driver/standard_output.h"
#include "files/atomic_file.h"
#include "files/file_bytes.h"
#include "files/file_error.h"
#include "message/message.h"
#include "organism/organism.h"
#include "readback/c_export.h"
#include "readback/listing_reader.h"
#include "readback/recorded_configuration.h"
#include "readback/replay.h"
#include "report/results_file.h"
#include "report/start_configuration.h"
#include "search/target_table.h"

namespace ondara {

namespace {

// The messages of the two subcommands.
struct CommandTexts {
  const char* replay_usage = message_id(
      "Uso: ondara16 replay [--config ARCHIVO [--force-config]]\n"
      "                     [--table | --trace FASE:X] [ORIGEN]\n"
      "\n"
      "Lee los campeones de ORIGEN, un archivo de resultados (por omisi\xF3n el\n"
      "sArchResult de la configuraci\xF3n) o un registro .jsonl (el \xFAltimo campe\xF3n de\n"
      "cada fase), los punt\xFA"
      "a de nuevo en el ambiente de la configuraci\xF3n y muestra\n"
      "por fase el error registrado, el recalculado y si coinciden.\n"
      "\n"
      "  --config ARCHIVO  la configuraci\xF3n (por omisi\xF3n la que registra la l\xEDnea de\n"
      "                    inicio de un registro .jsonl, si no Ondara16.ini)\n"
      "  --force-config    punt\xFA"
      "a con esa configuraci\xF3n aunque ORIGEN registre otra\n"
      "                    f\xF3rmula, otro rango de X, otro l\xEDmite de ciclos u otro error\n"
      "                    m\xE1ximo\n"
      "  --table           CSV phase,x,target,output,error de cada fase y cada X\n"
      "  --trace FASE:X    la ejecuci\xF3n del campe\xF3n de FASE con entrada X, paso a paso\n"
      "\n"
      "C\xF3"
      "digos de salida: 0 todos coinciden, 1 alguno difiere, 2 uso incorrecto u\n"
      "ORIGEN ilegible, 4 salida no escrita, 10 configuraci\xF3n que no se puede abrir,\n"
      "rechazada o distinta de la que registra ORIGEN.\n");
  const char* export_usage = message_id(
      "Uso: ondara16 export-c [--config ARCHIVO [--force-config]] [-o ARCHIVO_C]\n"
      "                       [--header ARCHIVO_H] [ORIGEN]\n"
      "\n"
      "Escribe los campeones de ORIGEN (archivo de resultados o registro .jsonl) como\n"
      "un archivo C11 con float fSerVivoK(float X) para cada fase K, que devuelve los\n"
      "mismos bits que el int\xE9rprete con el l\xEDmite de ciclos de la configuraci\xF3n.\n"
      "Comp\xEDlelo con -ffp-contract=off.\n"
      "\n"
      "  --config ARCHIVO    la configuraci\xF3n (por omisi\xF3n la que registra la l\xEDnea\n"
      "                      de inicio de un registro .jsonl, si no Ondara16.ini)\n"
      "  --force-config      usa esa configuraci\xF3n aunque ORIGEN registre otra\n"
      "                      f\xF3rmula, otro rango de X, otro l\xEDmite de ciclos u otro\n"
      "                      error m\xE1ximo\n"
      "  -o ARCHIVO_C        el archivo a escribir (por omisi\xF3n la salida est\xE1ndar)\n"
      "  --header ARCHIVO_H  escribe adem\xE1s en ARCHIVO_H los prototipos de las\n"
      "                      funciones, para incluirlo donde se llaman\n"
      "\n"
      "C\xF3"
      "digos de salida: 0 escrito, 2 uso incorrecto u ORIGEN ilegible, 4 no se pudo\n"
      "escribir ARCHIVO_C, ARCHIVO_H o la salida est\xE1ndar, 10 configuraci\xF3n que no\n"
      "se puede abrir, rechazada o distinta de la que registra ORIGEN.\n");
  const char* needs_file = message_id("ondara16 %s: %s necesita un nombre de archivo\n");
  const char* two_sources = message_id("ondara16 %s: un solo ORIGEN, no '%s' y '%s'\n");
  const char* bad_trace = message_id(
      "ondara16 replay: --trace necesita FASE:X, con FASE de 0 a 8 y X un n\xFAmero (como 3:7), "
      "no '%s'\n");
  const char* table_and_trace =
      message_id("ondara16 replay: --table y --trace no se pueden usar juntos\n");
  const char* config_unopened =
      message_id("ondara16 %s: no se puede abrir la configuraci\xF3n '%s': %s\n");
  const char* config_too_large = message_id(
      "ondara16 %s: el archivo de configuraci\xF3n '%s' tiene m\xE1s de %zu bytes; no se "
      "ha hecho nada\n");
  const char* unreadable = message_id("ondara16 %s: no se puede leer '%s': %s\n");
  const char* refused_line =
      message_id("ondara16 %s: '%s', l\xEDnea %d: se esperaba %s; se encontr\xF3 %s\n");
  const char* refused_file = message_id("ondara16 %s: '%s': se esperaba %s; se encontr\xF3 %s\n");
  const char* incomplete_last = message_id(
      "ondara16 %s: '%s': la \xFAltima l\xEDnea est\xE1 incompleta y no se ha le\xED"
      "do\n");
  const char* header_differs = message_id(
      "ondara16 replay: aviso: la cabecera de '%s' no es la que escribe la configuraci\xF3n "
      "'%s' (l\xEDnea %d); los errores pueden diferir por eso\n");
  const char* phase_line = message_id("fase %d: registrado %s, recalculado %.9g, %s\n");
  const char* agrees = message_id("coincide");
  const char* differs = message_id("DIFIERE");
  const char* no_phase = message_id("ondara16 replay: '%s' no tiene campe\xF3n de la fase %d\n");
  const char* output_is_input = message_id(
      "ondara16 export-c: %s '%s' es uno de los archivos que se leen; no se sobrescribe\n");
  const char* header_is_output =
      message_id("ondara16 export-c: --header y -o nombran el mismo archivo '%s'\n");
  const char* not_written = message_id("ondara16 export-c: no se pudo escribir '%s': %s\n");
  const char* start_unusable = message_id(
      "ondara16 %s: '%s', l\xEDnea %d: la l\xEDnea de inicio tiene %s, un valor que ning\xFAn "
      "archivo de configuraci\xF3n puede tener; no se ha hecho nada\n");
  const char* differs_refused = message_id(
      "ondara16 %s: la configuraci\xF3n '%s' no es la que registra '%s' en lo que cambia "
      "la puntuaci\xF3n; no se ha hecho nada (--force-config la usa de todos modos):\n");
  const char* differs_forced = message_id(
      "ondara16 %s: aviso: la configuraci\xF3n '%s' no es la que registra '%s' en lo que "
      "cambia la puntuaci\xF3n; se usa por --force-config:\n");
  const char* difference = message_id("  %s: %s en '%s', %s en '%s'\n");
};
// The texts are held untranslated and go through translate where they are printed, because this
// object is initialised before readback_main opens the catalogs.
const CommandTexts kTexts;

// What the command line asked for.
struct ReadbackOptions {
  std::string command;  // "replay" or "export-c"
  std::string config_path = kConfigFileName;
  bool config_given = false;  // --config on the command line
  bool force_config = false;  // --force-config
  std::string source_path;    // empty: the configuration's sArchResult
  std::string output_path;    // export-c -o; empty: standard output
  std::string header_path;    // export-c --header; empty: no header
  bool table = false;
  bool trace = false;
  // The phase and input mean something only when trace is true.
  int trace_phase = 0;
  float trace_x = 0.0f;
  bool help = false;
};

// Whether text is a decimal number as a user writes one: an optional sign,
// digits with or without a point (".5" and "5." too), an optional exponent;
// or inf, -inf or nan. Nothing else strtof takes (hexadecimal, leading
// blanks) is.
bool decimal_text(const char* text) {
  const char* c = text;
  if (*c == '+' || *c == '-') ++c;
  // The comparison comes after the sign and is in lower case, so +inf passes as well and INF does
  // not.
  if (std::strcmp(c, "inf") == 0 || std::strcmp(c, "nan") == 0) return true;
  // One count covers both sides of the point, so "5." and ".5" each have a digit while "." alone
  // has none and is refused.
  int digits = 0;
  while (*c >= '0' && *c <= '9') ++c, ++digits;
  if (*c == '.') {
    ++c;
    while (*c >= '0' && *c <= '9') ++c, ++digits;
  }
  if (digits == 0) return false;
  if (*c == 'e' || *c == 'E') {
    ++c;
    if (*c == '+' || *c == '-') ++c;
    int exponent_digits = 0;
    while (*c >= '0' && *c <= '9') ++c, ++exponent_digits;
    // An exponent mark needs at least one digit after it: "1e5" passes, "1e" and "1e+" do not.
    if (exponent_digits == 0) return false;
  }
  // Whatever is left over refuses the text. "0x10" stops at the x after its first digit, and "1.5
  // " at the blank.
  return *c == '\0';
}

// "K:X" with K a phase 0 to 8 and X a decimal number (decimal_text). A value
// too small for a float's normal range is kept as strtof rounds it (a
// subnormal, or 0); one beyond the float range is refused.
bool parse_trace(const char* text, ReadbackOptions& options) {
  // The order of the tests guards the reads. A null pointer comes from --trace as the last
  // argument; an empty text fails on its first character, so text[1] is not touched, and text + 2
  // is used only once two characters are known to be there.
  if (text == nullptr || text[0] < '0' || text[0] > '8' || text[1] != ':' ||
      !decimal_text(text + 2)) {
    return false;
  }
  char* end = nullptr;
  // strtof sets errno on a range error but does not clear it on success, so an old ERANGE would be
  // taken for its own.
  errno = 0;
  const float x = std::strtof(text + 2, &end);
  // ERANGE can be reported for values too large and too small, and isinf separates them: 1e50
  // becomes infinite and is refused, 1e-50 is kept. A written "inf" is infinite without ERANGE and
  // passes. The test of end catches text where strtof stops earlier than decimal_text did, since
  // strtof follows the locale's decimal point.
  if (*end != '\0' || (errno == ERANGE && std::isinf(x))) return false;
  options.trace_phase = text[0] - '0';
  options.trace_x = x;
  return true;
}

// A file option's value; an empty or missing name is refused.
bool store_file(const char* value, const char* option, std::string& path,
                const ReadbackOptions& options, std::string& refusal) {
  if (store_path(value, path)) return true;
  refusal = format_message(translate(kTexts.needs_file), options.command.c_str(), option);
  return false;
}

bool store_help(const char*, ReadbackOptions& options, std::string&) {
  options.help = true;
  return true;
}

bool store_config(const char* value, ReadbackOptions& options, std::string& refusal) {
  options.config_given = true;
  return store_file(value, "--config", options.config_path, options, refusal);
}

bool store_force_config(const char*, ReadbackOptions& options, std::string&) {
  options.force_config = true;
  return true;
}

// SOURCE: one at most.
bool store_source(const char* word, ReadbackOptions& options, std::string& refusal) {
  if (!options.source_path.empty()) {
    refusal = format_message(translate(kTexts.two_sources), options.command.c_str(),
                             options.source_path.c_str(), word);
    return false;
  }
  options.source_path = word;
  return true;
}

const OptionRule<ReadbackOptions> kReplayRules[] = {
    {"--help", false, store_help, ""},
    {"--config", true, store_config, ""},
    {"--force-config", false, store_force_config, ""},
    {"--table", false,
     [](const char*, ReadbackOptions& options, std::string&) {
       options.table = true;
       return true;
     },
     ""},
    {"--trace", true,
     [](const char* value, ReadbackOptions& options, std::string&) {
       if (!parse_trace(value, options)) return false;
       options.trace = true;
       return true;
     },
     kTexts.bad_trace},
};

const OptionRule<ReadbackOptions> kExportRules[] = {
    {"--help", false, store_help, ""},
    {"--config", true, store_config, ""},
    {"--force-config", false, store_force_config, ""},
    {"-o", true,
     [](const char* value, ReadbackOptions& options, std::string& refusal) {
       return store_file(value, "-o", options.output_path, options, refusal);
     },
     ""},
    {"--header", true,
     [](const char* value, ReadbackOptions& options, std::string& refusal) {
       return store_file(value, "--header", options.header_path, options, refusal);
     },
     ""},
};

const CommandLine<ReadbackOptions> kReplayLine = {
    "ondara16 replay", kReplayRules, sizeof kReplayRules / sizeof kReplayRules[0], store_source};
const CommandLine<ReadbackOptions> kExportLine = {
    "ondara16 export-c", kExportRules, sizeof kExportRules / sizeof kExportRules[0], store_source};

// The options of argv[1] by its table; false after a message on err.
bool parse_readback_options(int argc, char** argv, ReadbackOptions& options, std::FILE* err) {
  options.command = argv[1];
  const bool replay = options.command == "replay";
  if (parse_command_line(replay ? kReplayLine : kExportLine, 2, argc, argv, options, err) !=
      ParseResult::ok)
    return false;
  if (options.table && options.trace) {
    std::fputs(translate(kTexts.table_and_trace), err);
    return false;
  }
  return true;
}

// The configuration file of the command line (load_readback_configuration).
bool load_configuration(const ReadbackOptions& options, ParameterSet& params, std::FILE* err) {
  return load_readback_configuration(options.command.c_str(), options.config_path, params, err);
}

// The configuration that a log's start line records, checked as a
// configuration file is (its problems name the log); false after the
// messages on err.
bool load_start_configuration(const ReadbackOptions& options, const std::string& source,
                              const ReadChampions& champions, ParameterSet& params,
                              std::FILE* err) {
  const char* command = options.command.c_str();
  ConfigReadReport report;
  std::string problem;
  if (!configuration_of_start(champions.start, params, report, problem)) {
    std::fprintf(err, translate(kTexts.start_unusable), command, source.c_str(),
                 champions.start.line, problem.c_str());
    return false;
  }
  std::vector<std::string> problems;
  if (check_configuration(params, report, problems)) return true;
  for (const std::string& line : problems)
    std::fprintf(err, "%s: %s\n", source.c_str(), line.c_str());
  std::fprintf(err,
               translate_plural("ondara16 %s: la configuraci\xF3n que registra '%s' (l\xEDnea %d) "
                                "tiene %zu problema; no se ha hecho nada\n",
                                "ondara16 %s: la configuraci\xF3n que registra '%s' (l\xEDnea %d) "
                                "tiene %zu problemas; no se ha hecho nada\n",
                                problems.size()),
               command, source.c_str(), champions.start.line, problems.size());
  return false;
}

// Whether the configuration given is the one SOURCE records on the keys
// that change scoring (a log's start line, a results file's header; a log
// without a start line records none), or --force-config takes it anyway,
// after a warning. False after the refusal on err, which names each key
// with both values.
bool agrees_with_source(const ReadbackOptions& options, const ParameterSet& params,
                        const ReadChampions& champions, const std::string& source, std::FILE* err) {
  const char* command = options.command.c_str();
  std::vector<KeyDifference> differences;
  if (champions.source == ChampionSource::results_file) {
    differences = differences_from_header(params, champions.header);
  } else if (champions.has_start) {
    auto recorded = std::make_unique<ParameterSet>();
    ConfigReadReport report;
    std::string problem;
    if (!configuration_of_start(champions.start, *recorded, report, problem)) {
      if (options.force_config) return true;
      std::fprintf(err, translate(kTexts.start_unusable), command, source.c_str(),
                   champions.start.line, problem.c_str());
      return false;
    }
    differences = differences_from_start(params, *recorded);
  }
  if (differences.empty()) return true;
  const char* config = options.config_path.c_str();
  std::fprintf(err,
               translate(options.force_config ? kTexts.differs_forced : kTexts.differs_refused),
               command, config, source.c_str());
  for (const KeyDifference& difference : differences) {
    std::fprintf(err, translate(kTexts.difference), kParameterKeys[difference.key].name,
                 difference.given.c_str(), config, difference.recorded.c_str(), source.c_str());
  }
  return options.force_config;
}

// Reads the champions of SOURCE by its kind; false after a message on err.
bool load_champions(const ReadbackOptions& options, const std::string& source,
                    ReadChampions& champions, std::FILE* err) {
  const char* command = options.command.c_str();
  std::string text;
  // An empty reason means success, with the contents in text.
  const std::string reason = read_input_file(source.c_str(), true, kMaxInputFileBytes, text);
  if (!reason.empty()) {
    std::fprintf(err, translate(kTexts.unreadable), command, source.c_str(), reason.c_str());
    return false;
  }
  ReadProblem problem;
  bool incomplete = false;
  // The source's name decides how it is read, through names_log, not its contents. Only the log
  // reader can set incomplete; for a results file it stays false.
  const bool read = names_log(source) ? read_log(text, champions, problem, incomplete)
                                      : read_results_file(text, champions, problem);
  if (!read) {
    // A line number of 0 marks a problem that belongs to no particular line, so the message leaves
    // the line out.
    if (problem.line > 0) {
      std::fprintf(err, translate(kTexts.refused_line), command, source.c_str(), problem.line,
                   problem.expected.c_str(), problem.found.c_str());
    } else {
      std::fprintf(err, translate(kTexts.refused_file), command, source.c_str(),
                   problem.expected.c_str(), problem.found.c_str());
    }
    return false;
  }
  // This is a notice, not a failure: the champions read from the other lines are still used.
  if (incomplete) std::fprintf(err, translate(kTexts.incomplete_last), command, source.c_str());
  return true;
}

// The first line where the results file's header differs from the one the
// configuration writes, or 0 when they are the same.
int first_header_difference(const std::string& header, const ParameterSet& params) {
  char* expected = nullptr;
  size_t size = 0;
  std::FILE* memory = open_memstream(&expected, &size);
  // The result only feeds a warning, so without a stream the check is passed over and the replay
  // goes on.
  if (memory == nullptr) return 0;
  print_results_header(memory, params);
  // The buffer and its size can be relied on only after a flush or close, so the stream is closed
  // before they are read. The buffer then belongs to this function, which frees it once it has
  // been copied.
  std::fclose(memory);
  const std::string wanted(expected, size);
  std::free(expected);
  if (wanted == header) return 0;
  int line = 1;
  for (size_t i = 0; i < header.size() && i < wanted.size() && header[i] == wanted[i]; ++i) {
    if (header[i] == '\n') ++line;
  }
  return line;
}

// replay: the agreement of each phase, the table or the trace.
int run_replay(const ReadbackOptions& options, const ParameterSet& params,
               const ReadChampions& champions, const std::string& source, std::FILE* out,
               std::FILE* err) {
  const auto targets = std::make_unique<TargetTable>();  // large
  TargetTable& table = *targets;
  ParameterSet normalised = params;
  table.iXini = params.iXini;
  table.iXfin = params.iXfin;
  fill_target_table(table, params.iXini, params.iXfin, normalised.sAmbiente);
  auto organism = std::make_unique<Organism>();
  const auto cycle_limit = static_cast<uint32_t>(params.iNumCiclos);

  if (champions.source == ChampionSource::results_file) {
    const int line = first_header_difference(champions.header, normalised);
    if (line > 0) {
      std::fprintf(err, translate(kTexts.header_differs), source.c_str(),
                   options.config_path.c_str(), line);
    }
  }
  if (options.trace) {
    const ReadChampion& champion = champions.phase[options.trace_phase];
    if (!champion.present) {
      std::fprintf(err, translate(kTexts.no_phase), source.c_str(), options.trace_phase);
      return kExitUsage;
    }
    load_champion(champion, cycle_limit, *organism);
    write_trace(out, *organism, options.trace_x);
    return 0;
  }

  int present = 0;
  int differing = 0;
  for (int k = 0; k < kPhaseCount; ++k) {
    const ReadChampion& champion = champions.phase[k];
    if (!champion.present) continue;
    load_champion(champion, cycle_limit, *organism);
    const float error = recomputed_error(*organism, table, k);
    const bool agrees = error_agrees(champions.source, champion.recorded_error, error);
    ++present;
    if (!agrees) ++differing;
    if (!options.table) {
      std::fprintf(out, translate(kTexts.phase_line), k, champion.recorded_error.c_str(),
                   static_cast<double>(error), translate(agrees ? kTexts.agrees : kTexts.differs));
    }
  }
  if (options.table) {
    write_output_table(out, champions, cycle_limit, table, *organism);
  } else if (differing == 0) {
    std::fprintf(out,
                 translate_plural("ondara16 replay: el error coincide\n",
                                  "ondara16 replay: los %d errores coinciden\n", present),
                 present);
  } else {
    std::fprintf(out,
                 translate_plural("ondara16 replay: %d de %d errores difiere\n",
                                  "ondara16 replay: %d de %d errores difieren\n", differing),
                 differing, present);
  }
  return differing == 0 ? 0 : kExitReplayDiffers;
}

// Whether two names are the same existing file.
bool same_file(const std::string& a, const std::string& b) {
  // With an error code the comparison returns false instead of throwing when it fails, so an
  // output file that does not exist yet counts as different from the inputs. Two spellings of one
  // path, or a link and its target, count as the same.
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

// Writes text to the file path that option (-o or --header) names, through
// a temporary file renamed over it, so that a failed write leaves what was
// there; 0, or the exit code after a message on err. A path that names
// SOURCE or the configuration is refused before anything is written.
int write_export_file(const char* option, const std::string& path, const std::string& text,
                      const ReadbackOptions& options, const std::string& source, std::FILE* err) {
  if (same_file(path, source) || same_file(path, options.config_path)) {
    std::fprintf(err, translate(kTexts.output_is_input), option, path.c_str());
    return kExitUsage;
  }
  // replace_file's policy: through a link, never over anything but a
  // regular file (a device such as /dev/null, a named pipe, a folder),
  // and through a temporary file of its own, so that a file or link that
  // happens to be called like it is never written through.
  char reason[1024];
  AtomicFile file(path);
  if (!file.replace(reinterpret_cast<const uint8_t*>(text.data()), text.size(), reason,
                    sizeof reason)) {
    std::fprintf(err, translate(kTexts.not_written), path.c_str(), reason);
    return kExitWriteFailed;
  }
  return 0;
}

// export-c: the translation unit to -o or to out, and with --header its
// prototypes to that file. Names that clash are refused before anything is
// written: a header over SOURCE, the configuration or the -o file.
int run_export(const ReadbackOptions& options, const ParameterSet& params,
               const ReadChampions& champions, const std::string& source, std::FILE* out,
               std::FILE* err) {
  const std::string name = std::filesystem::path(source).filename().string();
  const std::string text =
      c_translation_unit(champions, static_cast<uint32_t>(params.iNumCiclos), name);
  const std::string& header = options.header_path;
  if (!header.empty()) {
    if (!options.output_path.empty() &&
        (header == options.output_path || same_file(header, options.output_path))) {
      std::fprintf(err, translate(kTexts.header_is_output), header.c_str());
      return kExitUsage;
    }
    if (same_file(header, source) || same_file(header, options.config_path)) {
      std::fprintf(err, translate(kTexts.output_is_input), "--header", header.c_str());
      return kExitUsage;
    }
  }
  if (options.output_path.empty()) {
    std::fputs(text.c_str(), out);
  } else if (const int code =
                 write_export_file("-o", options.output_path, text, options, source, err)) {
    return code;
  }
  if (header.empty()) return 0;
  const std::string header_name = std::filesystem::path(header).filename().string();
  return write_export_file("--header", header, c_header(champions, name, header_name), options,
                           source, err);
}

}  // namespace

// The messages name the file and the command; a problem of a value is one
// line "FILE: problem" each, then their count.
bool load_readback_configuration(const char* command, const std::string& path, ParameterSet& params,
                                 std::FILE* err) {
  ConfigReadReport report;
  errno = 0;
  const int read =
      read_configuration(path.c_str(), params, nullptr, &report, ConfigOpening::read_only);
  if (read == kConfigUnopenable) {
    const int error_number = errno;
    std::fprintf(err, translate(kTexts.config_unopened), command, path.c_str(),
                 file_error_reason(error_number, FileAccess::open).c_str());
    return false;
  }
  if (read == kConfigTooLarge) {
    std::fprintf(err, translate(kTexts.config_too_large), command, path.c_str(),
                 kMaxConfigurationBytes);
    return false;
  }
  std::vector<std::string> problems;
  if (check_configuration(params, report, problems, path.c_str())) return true;
  for (const std::string& problem : problems) {
    std::fprintf(err, "%s: %s\n", path.c_str(), problem.c_str());
  }
  std::fprintf(
      err,
      translate_plural("ondara16 %s: la configuraci\xF3n tiene %zu problema; no se ha hecho "
                       "nada\n",
                       "ondara16 %s: la configuraci\xF3n tiene %zu problemas; no se ha "
                       "hecho nada\n",
                       problems.size()),
      command, problems.size());
  return false;
}

// replay and export-c.
bool is_readback_command(const char* name) {
  // Later code compares the command with "replay" and treats any other name as export-c, so a name
  // added here needs its own branch there.
  return std::strcmp(name, "replay") == 0 || std::strcmp(name, "export-c") == 0;
}

// Options, configuration, SOURCE, then the subcommand; for a log and no
// --config, SOURCE comes first, and its start line gives the configuration.
// Each step that fails ends with its exit code after its message; a
// standard output that could not be written gives kExitWriteFailed.
int run_readback_command(int argc, char** argv, std::FILE* out, std::FILE* err) {
  ReadbackOptions options;
  if (!parse_readback_options(argc, argv, options, err)) return kExitUsage;
  const bool replay = options.command == "replay";
  if (options.help) {
    std::fputs(translate(replay ? kTexts.replay_usage : kTexts.export_usage), out);
    return standard_output_written(options.command.c_str(), out, err) ? 0 : kExitWriteFailed;
  }
  auto params = std::make_unique<ParameterSet>();
  auto champions = std::make_unique<ReadChampions>();
  std::string source = options.source_path;
  if (!options.config_given && names_log(source)) {
    // A log names its own configuration in its start line.
    if (!load_champions(options, source, *champions, err)) return kExitUsage;
    const bool loaded = champions->has_start
                            ? load_start_configuration(options, source, *champions, *params, err)
                            : load_configuration(options, *params, err);
    if (!loaded) return kExitConfigurationUnusable;
  } else {
    if (!load_configuration(options, *params, err)) return kExitConfigurationUnusable;
    if (source.empty()) source = params->sArchResult;
    if (!load_champions(options, source, *champions, err)) return kExitUsage;
    if (!agrees_with_source(options, *params, *champions, source, err)) {
      return kExitConfigurationUnusable;
    }
  }
  const int code = replay ? run_replay(options, *params, *champions, source, out, err)
                          : run_export(options, *params, *champions, source, out, err);
  return standard_output_written(options.command.c_str(), out, err) ? code : kExitWriteFailed;
}

// The catalogs are opened first, so that every message is translated.
int readback_main(int argc, char** argv) {
  start_messages(message_catalog_folder());
  return run_readback_command(argc, argv, stdout, stderr);
}

}  // namespace ondara
