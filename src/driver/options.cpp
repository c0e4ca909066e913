/*
 * Turns the program's command line into an Options value and prints the help that describes it.
 * One table, kOptionRules, serves both: parse_options passes it to parse_command_line, whose rules
 * check and store each value, and print_usage prints the synopsis and description of the same
 * rows. The number and path parsers leave their target untouched when they refuse a text, so
 * defaults survive a bad value. The functions that split words and print refusals take the speaker
 * or a finished text from the caller, so they are not tied to this table.
 */
#include "driver/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "driver/exit_codes.h"
#include "message/message.h"

namespace ondara {

// A decimal number made of digits only, no sign, at most max. Each digit is
// taken only when v * 10 + digit stays within max, so that no number of
// digits can wrap around 2^64 into a small value.
bool parse_unsigned(const char* text, uint64_t max, uint64_t& value) {
  // A missing value and an empty one are refused alike. Leading zeros are accepted, so "007" gives
  // 7.
  if (text == nullptr || *text == '\0') return false;
  uint64_t v = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    const auto digit = static_cast<uint64_t>(*c - '0');
    // With max 64, "64" passes: at the 4, v is 6 and (64 - 4) / 10 is 6. "65" fails, as (64 - 5) /
    // 10 is 5. The test digit > max must come first, or max - digit would wrap around when max is
    // below 9.
    if (digit > max || v > (max - digit) / 10) return false;
    v = v * 10 + digit;
  }
  value = v;
  return true;
}

// A positive number of seconds: digits with or without a point (".5" and
// "5." too, as the configuration takes them), at most 10^9 (about 31
// years); parsed with strtod once the form is checked.
bool parse_seconds(const char* text, double& value) {
  if (text == nullptr) return false;
  const char* c = text;
  // Counts digits on both sides of the point, so that "." alone is refused while ".5" and "5."
  // pass.
  int digits = 0;
  while (*c >= '0' && *c <= '9') ++c, ++digits;
  if (*c == '.') {
    ++c;
    while (*c >= '0' && *c <= '9') ++c, ++digits;
  }
  // Whatever stops the scan before the end is refused here: a sign, a space, the "e" of "1e3", or
  // words such as "inf" that strtod would accept.
  if (digits == 0 || *c != '\0') return false;
  const double v = std::strtod(text, nullptr);
  // Zero has a valid form and is refused here. So is a run of digits too long for a double, which
  // strtod returns as infinity.
  if (!(v > 0.0) || v > 1e9) return false;
  value = v;
  return true;
}

// Stores the text of a file option; false for a missing or empty name.
bool store_path(const char* value, std::string& path) {
  // path is left alone on refusal, so a default already in it stays.
  if (value == nullptr || *value == '\0') return false;
  path = value;
  return true;
}

namespace {

// Takes the speaker twice, first as the prefix and then in the hint to try --help;
// refuse_unknown_option passes it so.
constexpr const char* kUnknownOption =
    message_id("%s: opci\xF3n desconocida '%s' (pruebe %s --help)\n");
// Takes the speaker, the option and its two values, in the order refuse_repeated_option gives
// them.
constexpr const char* kRepeatedOption = message_id(
    "%s: %s se ha dado dos veces con valores distintos ('%s' y '%s'); d\xE9lo una sola vez\n");

// A row holds the option's name, whether it takes a value, the function that stores it, the
// pattern for a refused value, and the synopsis and description for --help. The rows appear in the
// help in this order. A "\n" in a description starts a new line, which print_entry indents.
constexpr OptionRule<Options> kOptionRules[] = {
    {"--seed", true,
     [](const char* v, Options& o, std::string&) {
       uint64_t n = 0;
       // The limit is the largest 32-bit number, so the cast below loses nothing.
       if (!parse_unsigned(v, 0xFFFFFFFFull, n)) return false;
       // Kept apart from the number because 0 is a valid seed and could not also mean that none
       // was given.
       o.seeded = true;
       o.seed = static_cast<uint32_t>(n);
       return true;
     },
     message_id("ondara16: --seed necesita un entero decimal de 0 a 4294967295, no '%s'\n"),
     message_id("--seed N"),
     message_id("siembra N, N + 2654435769, ... (mod 2^32) en\nlugar del reloj; los resultados "
                "dependen entonces\nsolo de la configuraci\xF3n y de N")},
    {"--config", true,
     [](const char* v, Options& o, std::string&) { return store_path(v, o.config_path); },
     message_id("ondara16: --config necesita un nombre de archivo\n"),
     message_id("--config ARCHIVO"),
     message_id("lee la configuraci\xF3n de ARCHIVO en lugar de\nOndara16.ini")},
    {"--log", true,
     [](const char* v, Options& o, std::string&) { return store_path(v, o.log_path); },
     message_id("ondara16: --log necesita un nombre de archivo\n"), message_id("--log ARCHIVO"),
     message_id("escribe en ARCHIVO un registro JSON Lines de la\nb\xFAsqueda")},
    {"--max-steps", true,
     [](const char* v, Options& o, std::string&) {
       uint64_t n = 0;
       // parse_unsigned has no lower bound, so zero is refused separately. Any K accepted here can
       // be multiplied by ten without wrapping around 2^64.
       if (!parse_unsigned(v, UINT64_MAX / 10, n) || n == 0) return false;
       o.has_max_steps = true;
       o.max_steps = n;
       return true;
     },
     message_id("ondara16: --max-steps necesita un entero decimal positivo, no '%s'\n"),
     message_id("--max-steps K"),
     message_id("se detiene tras K pasos de b\xFAsqueda si no ha\nterminado (c\xF3"
                "digo de salida 3)")},
    {"--max-seconds", true,
     [](const char* v, Options& o, std::string&) {
       // Writes straight into the options, which is harmless on refusal because parse_seconds
       // assigns only a value it accepts. The flag follows, so it is set only beside a valid
       // limit.
       if (!parse_seconds(v, o.max_seconds)) return false;
       o.has_max_seconds = true;
       return true;
     },
     message_id("ondara16: --max-seconds necesita un n\xFAmero decimal positivo de segundos "
                "hasta 1000000000 (como 90 o 0.5), no '%s'\n"),
     message_id("--max-seconds T"),
     message_id("se detiene tras T segundos de tiempo real si no ha\nterminado (c\xF3"
                "digo de salida 3)")},
    {"--threads", true,
     [](const char* v, Options& o, std::string&) {
       uint64_t n = 0;
       // Accepts 1 to 64, which fits an int; "0" and "65" both get the message below.
       if (!parse_unsigned(v, 64, n) || n == 0) return false;
       o.threads = static_cast<int>(n);
       return true;
     },
     message_id("ondara16: --threads necesita un entero decimal de 1 a 64, no '%s'\n"),
     message_id("--threads N"),
     message_id("punt\xFA"
                "a los candidatos en N hilos, de 1 a 64 (1 si no\nse da); los resultados son los "
                "mismos para todo N")},
    {"--progress", false,
     [](const char*, Options& o, std::string&) {
       // The option takes no value, so there is none to refuse and the pattern below is empty.
       o.progress = true;
       return true;
     },
     "", "--progress",
     message_id("muestra una l\xEDnea de estado en la salida de errores\nmientras busca")},
    {"--checkpoint", true,
     [](const char* v, Options& o, std::string&) { return store_path(v, o.checkpoint_path); },
     message_id("ondara16: --checkpoint necesita un nombre de archivo\n"),
     message_id("--checkpoint ARCHIVO"),
     message_id("guarda el estado de la b\xFAsqueda en ARCHIVO para\npoder continuarla (v\xE9"
                "ase m\xE1s abajo)")},
    {"--checkpoint-interval", true,
     [](const char* v, Options& o, std::string&) {
       // Zero is allowed here, unlike in --max-steps and --threads. The upper limit is 24 hours in
       // milliseconds, and the help and message texts repeat these numbers by hand.
       return parse_unsigned(v, 86400000ull, o.checkpoint_interval_ms);
     },
     message_id("ondara16: --checkpoint-interval necesita milisegundos de 0 a 86400000, no "
                "'%s'\n"),
     message_id("--checkpoint-interval MS"),
     message_id("m\xEDnimo de milisegundos entre dos puntos de control\ntras nuevos campeones "
                "(1000 si no se da)")},
    {"--resume", true,
     [](const char* v, Options& o, std::string&) { return store_path(v, o.resume_path); },
     message_id("ondara16: --resume necesita un nombre de archivo\n"),
     message_id("--resume ARCHIVO"),
     message_id(
         "contin\xFA"
         "a la b\xFAsqueda guardada en el punto de control\nARCHIVO, que se mantiene al d\xED"
         "a salvo que\n--checkpoint nombre otro")},
    {"--help", false,
     [](const char*, Options& o, std::string&) {
       // Only records the request; print_usage is left to the caller.
       o.help = true;
       return true;
     },
     "", "--help", message_id("imprime este texto y termina")},
    {"--version", false,
     [](const char*, Options& o, std::string&) {
       o.version = true;
       return true;
     },
     "", "--version", message_id("imprime la versi\xF3n y termina")},
};

// Taken from the table itself, so a new row is counted without further change.
constexpr int kOptionCount = sizeof kOptionRules / sizeof kOptionRules[0];
// Names no function for words that are not options, where the log subcommands give store_log.
constexpr CommandLine<Options> kProgramLine = {"ondara16", kOptionRules, kOptionCount};

// The paragraphs of --help after the options, and the exit codes. Each
// description's lines are separated by "\n" and indented by the printer.
constexpr const char* kUsageIntroduction = message_id(
    "Uso: ondara16 [opciones]\n"
    "  o: ondara16 ORDEN [argumentos]\n"
    "\n"
    "Cr\xED"
    "a un organismo campe\xF3n por cada fase del ambiente configurado en\n"
    "Ondara16.ini y los escribe en el archivo de resultados cuando todas las fases\n"
    "est\xE1n resueltas.\n"
    "\n"
    "Opciones:\n");
// Printed as it stands with fputs. The 60 intervals, the signals and the language rule are written
// out by hand, so a change in that behaviour has to be repeated here.
constexpr const char* kUsageDetails = message_id(
    "\n"
    "Las opciones toman su valor del argumento siguiente o tras '=' (--seed=7); una\n"
    "opci\xF3n dada dos veces debe tener las dos veces el mismo valor.\n"
    "\n"
    "Los puntos de control se escriben al empezar, en el primer l\xEDmite de paso\n"
    "al menos --checkpoint-interval despu\xE9s del anterior si desde entonces ha\n"
    "cambiado un campe\xF3n, tras 60 intervalos aun sin campe\xF3n nuevo, y en cada\n"
    "parada; no al completar la b\xFAsqueda.\n"
    "\n"
    "Con cualquier opci\xF3n, SIGINT, SIGTERM y SIGHUP detienen la b\xFAsqueda al final\n"
    "del paso en curso; una segunda se\xF1"
    "al la termina en el acto. Toda parada imprime\n"
    "un resumen de los campeones en la salida de errores. Un shell arranca sus\n"
    "trabajos en segundo plano (orden &) con SIGINT ignorada: det\xE9ngalos con\n"
    "kill -TERM PID (SIGTERM).\n"
    "\n"
    "Los mensajes est\xE1n en espa\xF1ol, o en ingl\xE9s si la configuraci\xF3n regional\n"
    "lo pide (LANGUAGE=en con una configuraci\xF3n regional UTF-8).\n"
    "\n"
    "C\xF3"
    "digos de salida:\n");

// The exit codes in --help, in the order of their numbers.
struct ExitCodeEntry {
  // Printed from the constant, so the number in the help follows exit_codes.h.
  int code;
  const char* meaning;
};
// Nothing sorts the rows: a new code has to be put in its place by hand. Where several subcommands
// share a code, the meaning names them.
constexpr ExitCodeEntry kExitCodeEntries[] = {
    {kExitHelp, message_id("--help o --version")},
    {kExitFinished,
     message_id("la b\xFAsqueda ha terminado y se ha escrito el archivo de resultados;\n"
                "o el archivo de configuraci\xF3n no se ha podido abrir, tiene m\xE1s\n"
                "de 1 MB o se ha rechazado; o el archivo de resultados no se ha\n"
                "podido crear")},
    {kExitUsage, message_id("error de uso (opci\xF3n desconocida, valor err\xF3neo o repetido,\n"
                            "registro o punto de control que no se puede crear o que nombra\n"
                            "otro archivo de la b\xFAsqueda)")},
    {kExitStopped, message_id("detenida por --max-steps o --max-seconds")},
    {kExitWriteFailed,
     message_id("la b\xFAsqueda ha terminado pero los campeones no se han podido\n"
                "escribir en el archivo de resultados; o no se ha podido escribir\n"
                "--help o --version")},
    {kExitCheckpointRefused,
     message_id("--resume: se ha rechazado el punto de control, o el archivo de\n"
                "resultados tiene los campeones de una b\xFAsqueda completada")},
    {kExitCheckpointLost,
     message_id("detenida por --max-steps o --max-seconds, pero el punto de control\n"
                "no se ha podido escribir")},
    {kExitLogFailed,
     message_id("ha terminado, o se ha detenido por --max-steps o --max-seconds con\n"
                "su punto de control escrito, pero una escritura del registro ha\n"
                "fallado: el registro est\xE1 incompleto")},
    {kExitCheckpointLocked,
     message_id("el punto de control de --checkpoint o --resume lo usa otra\n"
                "b\xFAsqueda")},
    {kExitRunFailed,
     message_id("sweep: ha fallado una ejecuci\xF3n; summarize, compare: un registro\n"
                "est\xE1 da\xF1"
                "ado")},
    {kExitConfigurationUnusable,
     message_id("replay, export-c: la configuraci\xF3n no se puede abrir, se ha\n"
                "rechazado o no es la que registra ORIGEN")},
    {kExitHungUp, message_id("detenida por SIGHUP")},
    {kExitInterrupted, message_id("detenida por SIGINT")},
    {kExitTerminated, message_id("detenida por SIGTERM")},
};

// The subcommands in --help, after the exit codes: each has its own usage
// and exit codes, which it prints with --help.
constexpr const char* kSubcommandHeading = message_id(
    "\n"
    "\xD3rdenes (cada una imprime con --help su uso y sus c\xF3"
    "digos de salida):\n");
// Text for the help and nothing more: a row here does not make a subcommand run, as main chooses
// by the is_..._command functions.
struct SubcommandEntry {
  const char* synopsis;
  const char* meaning;
};
constexpr SubcommandEntry kSubcommandEntries[] = {
    {message_id("sweep --seeds LISTA"),
     message_id("ejecuta cada semilla de LISTA de cada archivo de\n"
                "configuraci\xF3n, cada ejecuci\xF3n en su propia carpeta,\n"
                "y las resume")},
    {message_id("summarize CARPETA"),
     message_id("escribe el resumen de las ejecuciones de CARPETA")},
    {message_id("compare CARPETA"), message_id("compara cada configuraci\xF3n de CARPETA con la\n"
                                               "base y dice si completa antes, despu\xE9s o no se\n"
                                               "distingue")},
    {message_id("replay [ORIGEN]"), message_id("vuelve a puntuar los campeones de un archivo de\n"
                                               "resultados o de un registro; --table y --trace\n"
                                               "muestran sus salidas")},
    {message_id("export-c [ORIGEN]"), message_id("escribe los campeones como funciones de C")},
    {message_id("events REGISTRO"),
     message_id("escribe en CSV los eventos de un registro tal como\n"
                "los lee el programa")},
    {message_id("settings [REGISTRO]"),
     message_id("escribe en CSV los 22 valores de la configuraci\xF3n\n"
                "de un registro o de --config")},
};

// Prints a two-column entry: the name in a column of width, then the
// description, every line after the first indented to the column.
void print_entry(std::FILE* out, const char* name, int width, const char* description) {
  // The width is a minimum: a longer name is printed whole and pushes its first line to the right.
  std::fprintf(out, "  %-*s", width, name);
  // The loop ends inside, after the last line, so a description needs no final "\n"; one would add
  // an empty line. For "a\nbc" it prints "a", the indent, then "bc".
  for (const char* line = description;;) {
    const char* end = std::strchr(line, '\n');
    const int length =
        end == nullptr ? static_cast<int>(std::strlen(line)) : static_cast<int>(end - line);
    // The precision stops the output at the line's end, since the text runs on past it.
    std::fprintf(out, "%.*s\n", length, line);
    if (end == nullptr) break;
    line = end + 1;
    // Repeats the two spaces and the padded column with an empty name, so that later lines begin
    // under the first.
    std::fprintf(out, "  %-*s", width, "");
  }
}

}  // namespace

// The options, each with its description, then how options are given, the
// checkpoint times, the signals, the language, the exit codes and the
// subcommands. Every text is translated; the names of options and
// subcommands are not.
void print_usage(std::FILE* out) {
  // The longest Spanish synopsis has 24 characters. With the two leading spaces, descriptions
  // start after 28 characters.
  constexpr int kNameWidth = 26;  // "--checkpoint-interval MS" and two spaces
  std::fputs(translate(kUsageIntroduction), out);
  for (const OptionRule<Options>& rule : kOptionRules) {
    print_entry(out, translate(rule.synopsis), kNameWidth, translate(rule.help));
  }
  std::fputs(translate(kUsageDetails), out);
  for (const ExitCodeEntry& entry : kExitCodeEntries) {
    // Room for seven characters and the terminator; snprintf would cut a longer number instead of
    // writing past the end.
    char code[8];
    std::snprintf(code, sizeof code, "%d", entry.code);
    print_entry(out, code, 5, translate(entry.meaning));
  }
  std::fputs(translate(kSubcommandHeading), out);
  for (const SubcommandEntry& entry : kSubcommandEntries) {
    print_entry(out, translate(entry.synopsis), kNameWidth, translate(entry.meaning));
  }
}

// Splits "--name=value" at its first "="; any other word is a name alone.
OptionWord split_option_word(const char* word) {
  OptionWord parts;
  parts.name = word;
  const size_t eq = parts.name.find('=');
  // Only words that begin with "--" are split, so a file name such as "a=b.ini" stays whole. As
  // the first "=" counts, "--config=a=b" gives the name "--config" and the value "a=b".
  if (parts.name.rfind("--", 0) == 0 && eq != std::string::npos) {
    parts.name.resize(eq);
    // eq was found in the full word, so it still points to the right place after the name has been
    // shortened.
    parts.value = word + eq + 1;
    // Tells "--seed=", which has an empty value, from "--seed", whose value is still to come.
    parts.inline_value = true;
  }
  return parts;
}

// word is shown as the caller gives it, and speaker is the command whose --help the message
// recommends.
void refuse_unknown_option(std::FILE* err, const char* speaker, const char* word) {
  std::fprintf(err, translate(kUnknownOption), speaker, word, speaker);
}

// Shows both values, so the user can see which two disagree.
void refuse_repeated_option(std::FILE* err, const char* speaker, const char* name,
                            const char* first, const char* second) {
  std::fprintf(err, translate(kRepeatedOption), speaker, name, first, second);
}

// Prints the finished refusal if a store function made one, and otherwise the rule's translated
// pattern with the value.
void refuse_value(std::FILE* err, const char* pattern, const std::string& refusal,
                  const char* value) {
  if (!refusal.empty()) {
    // Written with fputs because it may contain words from the command line, where a percent sign
    // must not be read as a conversion.
    std::fputs(refusal.c_str(), err);
  } else {
    // Patterns without a "%s" also work here, since fprintf ignores surplus arguments. A missing
    // value is shown as empty text because "%s" needs a string.
    std::fprintf(err, translate(pattern), value != nullptr ? value : "");
  }
}

// The program's options by its table; any option at all (even --help) makes
// the stop signals end the search cleanly.
ParseResult parse_options(int argc, char** argv, Options& options, std::FILE* err) {
  // Starts at word 1, after the program name. A refused line returns at once, with the signal
  // setting below not yet made.
  if (parse_command_line(kProgramLine, 1, argc, argv, options, err) != ParseResult::ok)
    return ParseResult::error;
  options.trap_stop_signals = argc > 1;
  return ParseResult::ok;
}

}  // namespace ondara
