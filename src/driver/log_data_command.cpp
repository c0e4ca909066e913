/*
 * Answers two subcommands by writing CSV to out, while messages about problems go to err, so a
 * program reading the output gets no stray text. run_log_data_command fills a LogDataLine from the
 * rule tables, answers --help, then calls run_events or run_settings. Both take a log through
 * read_log_file, which gives back the parsed log together with the raw bytes; run_settings turns
 * to the configuration file when it has no start line to read. Output goes through stdio, so
 * success is decided last, by standard_output_written.
 */
#include "driver/log_data_command.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/config_reader.h"
#include "config/parameter_set.h"
#include "driver/exit_codes.h"
#include "driver/options.h"
#include "driver/readback_command.h"
#include "driver/standard_output.h"
#include "files/file_bytes.h"
#include "message/message.h"
#include "report/configuration_values.h"
#include "report/run_log_reader.h"

namespace ondara {

namespace {

// The messages of the two subcommands.
struct LogDataTexts {
  // Printed with fputs, so a percent sign would need no doubling. The literal is cut after some
  // escapes because a hexadecimal escape takes in every hex digit that follows: uncut, the "a"
  // after \xED would become part of the number.
  const char* events_usage = message_id(
      "Uso: ondara16 events REGISTRO\n"
      "\n"
      "Escribe en la salida est\xE1ndar, en CSV, los eventos de REGISTRO (un registro\n"
      ".jsonl de --log) tal como los leen summarize, replay y export-c: los tramos de\n"
      "una ejecuci\xF3n continuada se unen en la ejecuci\xF3n sin interrupci\xF3n, y una\n"
      "\xFAltima l\xEDnea sin su fin de l\xEDnea no se usa. Columnas:\n"
      "line,event,step,phase,error,instructions,reason,source, vac\xED"
      "as donde el evento\n"
      "no tiene el campo; error tal como lo escribi\xF3 el registro.\n"
      "\n"
      "C\xF3"
      "digos de salida: 0 escrito, 2 uso incorrecto o REGISTRO ilegible o rechazado,\n"
      "4 salida no escrita.\n");
  // The exit codes are plain digits here; changing the constants returned below does not change
  // this text.
  const char* settings_usage = message_id(
      "Uso: ondara16 settings [--config ARCHIVO] [REGISTRO]\n"
      "\n"
      "Escribe en la salida est\xE1ndar, en CSV key,value, los 22 valores de la\n"
      "configuraci\xF3n: los de la l\xEDnea de inicio de REGISTRO (precedidos de version,\n"
      "seeding, seed y threads) o, sin REGISTRO o si no tiene l\xEDnea de inicio, los de\n"
      "ARCHIVO (por omisi\xF3n Ondara16.ini), le\xED"
      "do y comprobado como lo har\xED"
      "a una\n"
      "b\xFAsqueda. Cada valor como lo escribe la l\xEDnea de inicio del registro\n"
      "(fMaximoError infinito como inf).\n"
      "\n"
      "  --config ARCHIVO  la configuraci\xF3n (por omisi\xF3n Ondara16.ini)\n"
      "\n"
      "C\xF3"
      "digos de salida: 0 escrito, 2 uso incorrecto o REGISTRO ilegible o rechazado,\n"
      "4 salida no escrita, 10 configuraci\xF3n que no se puede abrir o rechazada.\n");
  // The conversions of this and the next patterns must keep the order and types of the arguments
  // at their fprintf or format_message call, in translations too.
  const char* needs_log =
      message_id("ondara16 %s: necesita un REGISTRO (pruebe ondara16 %s --help)\n");
  const char* two_logs = message_id("ondara16 %s: un solo REGISTRO, no '%s' y '%s'\n");
  const char* needs_file = message_id("ondara16 %s: %s necesita un nombre de archivo\n");
  const char* unreadable = message_id("ondara16 %s: no se puede leer '%s': %s\n");
  const char* refused_line = message_id("ondara16 %s: '%s', l\xEDnea %d: %s\n");
  const char* incomplete_last = message_id(
      "ondara16 %s: '%s': la \xFAltima l\xEDnea est\xE1 incompleta y no se ha le\xED"
      "do\n");
  const char* start_value = message_id(
      "ondara16 settings: '%s', l\xEDnea %d: la l\xEDnea de inicio no da %s como lo escribe el "
      "programa\n");
};
// Holds untranslated texts; each use calls translate, so this constant may be built before
// log_data_main opens the catalogs.
const LogDataTexts kTexts;

// What the command line gives.
struct LogDataLine {
  std::string command;  // "events" or "settings"
  // Keeps the default unless --config replaces it; run_settings reads it when no start line
  // supplies the values.
  std::string config_path = kConfigFileName;
  std::string log_path;  // empty: none
  bool help = false;
};

bool store_help(const char*, LogDataLine& line, std::string&) {
  line.help = true;
  return true;
}

// Takes the REGISTRO word. A second one is refused even when it repeats the first, and log_path
// then keeps the first.
bool store_log(const char* word, LogDataLine& line, std::string& refusal) {
  if (!line.log_path.empty()) {
    refusal = format_message(translate(kTexts.two_logs), line.command.c_str(),
                             line.log_path.c_str(), word);
    return false;
  }
  line.log_path = word;
  return true;
}

const OptionRule<LogDataLine> kEventsRules[] = {{"--help", false, store_help, ""}};
const OptionRule<LogDataLine> kSettingsRules[] = {
    {"--help", false, store_help, ""},
    {"--config", true,
     [](const char* value, LogDataLine& line, std::string& refusal) {
       // refuse_value hands a pattern nothing but the value, while needs_file wants the subcommand
       // and the option, so the finished message goes into refusal and the rule's own pattern
       // stays empty.
       if (store_path(value, line.config_path)) return true;
       refusal = format_message(translate(kTexts.needs_file), "settings", "--config");
       return false;
     },
     ""},
};
// The number after each table is its count of rules, written by hand: a row added to a table needs
// it raised.
const CommandLine<LogDataLine> kEventsLine = {"ondara16 events", kEventsRules, 1, store_log};
const CommandLine<LogDataLine> kSettingsLine = {"ondara16 settings", kSettingsRules, 2, store_log};

// A CSV field: quoted, with quotes doubled, when it holds a comma, a quote
// or a line break.
std::string csv_field(const std::string& text) {
  // Example: a,"b" becomes "a,""b""", while plain or empty text comes back unchanged.
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Reads the log at path by the one reader of logs; false after a message on
// err. A cut last line is named on err and left out.
bool read_log_file(const LogDataLine& line, std::string& bytes, RunLogContents& log,
                   std::FILE* err) {
  const char* command = line.command.c_str();
  const char* path = line.log_path.c_str();
  // An empty reason means the file was read; any other text ends up in the message.
  const std::string reason = read_input_file(path, true, kMaxInputFileBytes, bytes);
  if (!reason.empty()) {
    std::fprintf(err, translate(kTexts.unreadable), command, path, reason.c_str());
    return false;
  }
  LogProblem problem;
  if (!read_run_log(bytes, log, problem)) {
    std::fprintf(err, translate(kTexts.refused_line), command, path, problem.line,
                 problem.what.c_str());
    return false;
  }
  // A cut last line is a warning, not a failure: the result stays true and the rows are still
  // written.
  if (log.cut_line > 0) std::fprintf(err, translate(kTexts.incomplete_last), command, path);
  return true;
}

// These words fill the event column, so programs that read the CSV depend on their spelling.
const char* event_name(LogEventKind kind) {
  switch (kind) {
    case LogEventKind::champion:
      return "champion";
    case LogEventKind::complete:
      return "complete";
    case LogEventKind::stopped:
      return "stopped";
    case LogEventKind::resumed:
      return "resumed";
    case LogEventKind::start:
      return "start";
  }
  return "";
}

// events: one row per event of the uninterrupted run, its fields as the log
// wrote them (a reason is one of the program's own words, without commas).
int run_events(const LogDataLine& line, std::FILE* out, std::FILE* err) {
  // Must stay alive through the loop, since log_source_of needs the bytes again for each champion.
  std::string bytes;
  RunLogContents log;
  if (!read_log_file(line, bytes, log, err)) return kExitUsage;
  std::fputs("line,event,step,phase,error,instructions,reason,source\n", out);
  std::string source;
  for (const LogEvent& event : log.run) {
    std::fprintf(out, "%d,%s,", event.line, event_name(event.kind));
    if (event.kind != LogEventKind::start) {
      std::fprintf(out, "%llu", static_cast<unsigned long long>(event.step));
    }
    if (event.kind == LogEventKind::champion) {
      // source is reused between rows; without the clear, a champion whose source cannot be had
      // could show the text of an earlier one.
      if (!log_source_of(bytes, event, source)) source.clear();
      std::fprintf(out, ",%d,%s,%u,,%s\n", event.phase, event.error_text.c_str(),
                   event.instructions, csv_field(source).c_str());
    } else {
      std::fprintf(out, ",,,,%s,\n", csv_field(event.reason).c_str());
    }
  }
  return 0;
}

// settings: every field of the log's first start line but "event" (the
// version, seeding, seed and threads, then the 22 values), else the 22
// values of the configuration file.
int run_settings(const LogDataLine& line, std::FILE* out, std::FILE* err) {
  ConfigurationValues values;  // or the fields of the start line
  bool from_log = false;
  if (!line.log_path.empty()) {
    std::string bytes;
    RunLogContents log;
    if (!read_log_file(line, bytes, log, err)) return kExitUsage;
    // A start line counts only as the first event of the run; otherwise the configuration file is
    // read.
    if (!log.run.empty() && log.run.front().kind == LogEventKind::start) {
      const LogEvent& start = log.run.front();
      std::string key;
      // Checked before anything is printed, so a refused start line leaves no partial CSV. key
      // comes back naming the field for the message.
      if (!configuration_value_forms_hold(start.fields, key)) {
        std::fprintf(err, translate(kTexts.start_value), line.log_path.c_str(), start.line,
                     key.c_str());
        return kExitUsage;
      }
      for (const JsonField& field : start.fields) {
        if (field.key != "event") values.push_back({field.key, field.value});
      }
      from_log = true;
    }
  }
  if (!from_log) {
    auto params = std::make_unique<ParameterSet>();
    if (!load_readback_configuration("settings", line.config_path, *params, err))
      return kExitConfigurationUnusable;
    values = configuration_values(*params);
  }
  // Printed once the values are settled; each failure above returns before this first byte.
  std::fputs("key,value\n", out);
  for (const ConfigurationValue& value : values) {
    std::fprintf(out, "%s,%s\n", value.key.c_str(), csv_field(value.text).c_str());
  }
  return 0;
}

}  // namespace

bool is_log_data_command(const char* name) {
  return std::strcmp(name, "events") == 0 || std::strcmp(name, "settings") == 0;
}

// The options, then the subcommand; a standard output that could not be
// written gives kExitWriteFailed.
int run_log_data_command(int argc, char** argv, std::FILE* out, std::FILE* err) {
  LogDataLine line;
  // Set before parsing, because store_log puts the command into its refusal.
  line.command = argv[1];
  // Any other name is treated as settings, so callers test it with is_log_data_command first.
  const bool events = line.command == "events";
  // The 2 skips the program name and the subcommand.
  if (parse_command_line(events ? kEventsLine : kSettingsLine, 2, argc, argv, line, err) !=
      ParseResult::ok)
    return kExitUsage;
  const char* command = line.command.c_str();
  // Comes before the check for a missing log, so "events --help" works without one.
  if (line.help) {
    std::fputs(translate(events ? kTexts.events_usage : kTexts.settings_usage), out);
    return standard_output_written(command, out, err) ? 0 : kExitWriteFailed;
  }
  if (events && line.log_path.empty()) {
    std::fprintf(err, translate(kTexts.needs_log), command, command);
    return kExitUsage;
  }
  const int code = events ? run_events(line, out, err) : run_settings(line, out, err);
  // A failed write replaces whatever code the subcommand gave.
  return standard_output_written(command, out, err) ? code : kExitWriteFailed;
}

int log_data_main(int argc, char** argv) {
  // Comes first because usage texts and errors are translated while the command runs.
  start_messages(message_catalog_folder());
  return run_log_data_command(argc, argv, stdout, stderr);
}

}  // namespace ondara
